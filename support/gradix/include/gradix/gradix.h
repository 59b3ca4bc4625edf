// Gradix: computes the corrected 1-D tone curve of one colour from seven measured densities, and
// packs 256-entry curves into the 128-byte form the device takes in its density table. The
// library keeps no state; both calls may run on any thread at the same time.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// Results of both calls.
#define CURVE_SUCCESS 0x00000000u
#define CURVE_ERROR_ARGUMENT_1 0xFE000001u
#define CURVE_ERROR_ARGUMENT_2 0xFE000002u
#define CURVE_ERROR_ARGUMENT_3 0xFE000003u
#define CURVE_ERROR_ARGUMENT_4 0xFE000004u
#define CURVE_ERROR_ARGUMENT_5 0xFE000005u
#define CURVE_ERROR_ARGUMENT_6 0xFE000006u
#define CURVE_ERROR_STEP_RANGE 0xFD000004u

// The number of 256-entry curves CurveCompress packs.
typedef BYTE COMPRESS_TYPE;
#define COMPRESS_TYPE_ONE_CURVE ((COMPRESS_TYPE)1)
#define COMPRESS_TYPE_FOUR_CURVES ((COMPRESS_TYPE)4)
#define COMPRESS_TYPE_EIGHT_CURVES ((COMPRESS_TYPE)8)

// Computes the corrected curve of one colour.
//   pointCount   number of patches; only 7 is accepted (else CURVE_ERROR_ARGUMENT_1)
//   dMax         density of the full level 255; must be finite, not negative and at most
//                reference[6] * 1.0001 (else CURVE_ERROR_ARGUMENT_2)
//   reference    7 target densities, increasing, finite and not negative (else ..._3)
//   measured     7 densities measured on the device's print, finite, not negative (else ..._4)
//   defaultCurve 256 entries the correction starts from (else ..._5)
//   curveOut     256 entries written on success (else ..._6); untouched on any error
// The result curve is monotone with steps of at most 14, so it always packs.
SUITE_API DWORD DensityTo1DCurve(BYTE pointCount, float dMax, const float* reference,
                                 const float* measured, const BYTE* defaultCurve, BYTE* curveOut);

// Packs type (1, 4 or 8) curves of 256 entries each into 128 bytes per curve.
//   curves        256 x type entries
//   out           128 x type bytes
//   errorPosition receives 0 on success, or the input offset of the first group of eight
//                 entries whose steps leave 0..14 (the result is then CURVE_ERROR_STEP_RANGE
//                 and the groups packed before it stay in out)
// Argument errors (CURVE_ERROR_ARGUMENT_1 to _4) are reported before anything is written.
SUITE_API DWORD CurveCompress(COMPRESS_TYPE type, const BYTE* curves, BYTE* out,
                              WORD* errorPosition);
