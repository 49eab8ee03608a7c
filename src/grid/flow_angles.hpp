// How a grid's numbers read as flows: the angle conventions a user may name,
// and turning a value written in one of them into the cell value the searches
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// plain: whole degrees compared by plain difference, as the tool has always
// read them (the value 1 is rock). math: degrees counter-clockwise from +x.
// azimuth: a compass bearing, degrees clockwise from north (+y). d8: the codes
// 1 east, 2 south-east, 4 south, 8 south-west, 16 west, 32 north-west,
// 64 north, 128 north-east. grass: GRASS r.watershed's drainage codes, |k| x
// 45 degrees counter-clockwise from east for k in 1..8 (1 north-east, 2 north
// .. 8 east), a negative k (flow leaving the region) read as |k|, and 0 (a
// cell with no direction, a depression) refused. taudem: TauDEM's D8 codes,
// (k - 1) x 45 degrees counter-clockwise from east for k in 1..8 (1 east,
// 2 north-east .. 8 south-east). Tool y grows to the north, for points files
// and (north-up) rasters alike.
enum class AngleConvention : std::uint8_t { kPlain, kMath, kAzimuth, kD8, kGrass, kTaudem };

std::optional<AngleConvention> parseAngleConvention(std::string_view name);
std::string_view angleConventionName(AngleConvention convention);

// Under every convention but plain, a cell holds a folded flow: a whole
// degree in -179..180, counter-clockwise from +x, that lies in the same
// 45-degree sector as the true angle (on a multiple of 45 exactly when the
// true angle is), so that every step has the class the true angle gives it.
// It is within a degree of the true angle, never 1 (the rock value is never a
// flow), and for the multiples of 45 it is the plain value of the same flow.
//
// The folded flow of `value` written in `convention` (not plain), or
// kBlockedCell for rock: NaN or an infinity, and under d8, grass and taudem
// any value that is not a code (grass's 0 included, which the readers refuse
// first: see hasNoDirection).
std::int32_t foldedFlowOf(double value, AngleConvention convention);

// Whether `value` is a cell the convention gives no flow direction: grass's
// 0, which r.watershed writes for a depression. No step out of such a cell
// has a class, so every reader refuses it (naming the line or cell, with
// kNoDirectionReason) rather than guess one or take the cell for rock.
bool hasNoDirection(double value, AngleConvention convention);
inline constexpr std::string_view kNoDirectionReason =
    "0 is a cell with no flow direction (a depression) under --angles grass, and no step from it can be priced; "
    "make it NoData (rock) or give it a direction";

// Whether `value` under d8 is a number that is not a d8 code (NaN and the
// infinities are not): such a cell is rock, and a run counts them in a note,
// as GRASS and TauDEM codes read as d8 would be.
bool isStrayD8Value(double value, AngleConvention convention);

// Whether a plain value means what it says under the true-angle rule: a
// multiple of 45 from -135 to 180 (or rock). Others are compared by plain
// difference, which a run names as a likely mistake.
bool plainAngleIsExact(std::int32_t value);

}  // namespace quorvane
