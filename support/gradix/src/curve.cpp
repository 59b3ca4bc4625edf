// DensityTo1DCurve: the corrected tone curve of one colour from seven measured densities.
#include "gradix/gradix.h"

#include <cmath>
#include <cstdint>

namespace gradix {
namespace {

constexpr int kPoints = 7;
constexpr int kLevels = 256;
constexpr int kMaxStep = 14;

struct Node {
    float x; // density the curve meets
    float y; // density it stands for
};

bool missing(const void* p) {
    return p == nullptr || reinterpret_cast<uintptr_t>(p) == UINTPTR_MAX;
}

// A density a measurement can give: finite and not negative.
bool validDensity(float d) {
    return std::isfinite(d) && d >= 0.0f;
}

bool validDensities(const float* d) {
    for (int k = 0; k < kPoints; ++k) {
        if (!validDensity(d[k])) {
            return false;
        }
    }
    return true;
}

// Reference densities: valid and each greater than the one before, as the patches of the chart
// grow darker.
bool validReference(const float* reference) {
    if (!validDensities(reference)) {
        return false;
    }
    for (int k = 1; k < kPoints; ++k) {
        if (!(reference[k] > reference[k - 1])) {
            return false;
        }
    }
    return true;
}

// The quadratic through three nodes, evaluated at d (Lagrange form).
float quadratic(const Node* n, float d) {
    const float l0 = (d - n[1].x) * (d - n[2].x) / ((n[0].x - n[1].x) * (n[0].x - n[2].x));
    const float l1 = (d - n[0].x) * (d - n[2].x) / ((n[1].x - n[0].x) * (n[1].x - n[2].x));
    const float l2 = (d - n[0].x) * (d - n[1].x) / ((n[2].x - n[0].x) * (n[2].x - n[1].x));
    return n[0].y * l0 + n[1].y * l1 + n[2].y * l2;
}

// A float truncated toward zero into 0..255; NaN and negative values give 0, values of 255 or
// more give 255, so irregular measurements never index outside a 256-entry curve.
int levelOf(float v) {
    if (!(v >= 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<int>(v);
}

void computeCurve(float dMax, const float* reference, const float* measured,
                  const BYTE* defaultCurve, BYTE* curveOut) {
    // Mid densities: half-way to the measurement, forced to rise.
    float mid[kPoints];
    for (int k = 0; k < kPoints; ++k) {
        mid[k] = reference[k] + (measured[k] - reference[k]) * 0.5f;
    }
    for (int k = 1; k < kPoints; ++k) {
        if (!(mid[k] > mid[k - 1])) {
            mid[k] = mid[k - 1] + 0.01f;
        }
    }

    Node nodes[kPoints];
    nodes[0] = {0.0f, 0.0f};
    for (int k = 1; k < kPoints; ++k) {
        nodes[k] = {mid[k], reference[k]};
    }

    // Two windows of three nodes, blended across the current segment.
    int windowA = 0;
    int windowB = 0;
    int segment = 1;
    float lastD = 0.0f;

    const float step = reference[kPoints - 1] / 255.0f;
    const float bias = step / 100.0f;

    for (int x = 0; x < kLevels; ++x) {
        const float d = static_cast<float>(x) * dMax / 255.0f;
        if (d >= mid[kPoints - 1]) {
            curveOut[x] = 255;
            continue;
        }
        if (segment < kPoints - 1 && d >= mid[segment] && lastD < mid[segment]) {
            ++segment;
            windowA = windowB;
            if (segment != kPoints - 1) {
                ++windowB;
            }
        }

        const Node* a = nodes + windowA;
        const Node* b = nodes + windowB;
        const float la = quadratic(a, d);
        const float lb = quadratic(b, d);
        const float a1 = a[1].x;
        const float a2 = a[2].x;
        const float y = ((a2 - d) * la + (d - a1) * lb) / (a2 - a1);

        const float wf = (y + bias) / step;
        if (wf >= 255.0f) {
            curveOut[x] = 255;
            continue;
        }
        const int w = levelOf(wf);
        const float f = y - step * static_cast<float>(w);
        const float vf = (bias + static_cast<float>(defaultCurve[w + 1]) * f +
                          static_cast<float>(defaultCurve[w]) * (step - f)) /
                         step;
        if (vf >= 255.0f) {
            curveOut[x] = 255;
            continue;
        }
        int v = levelOf(vf);
        if ((255 - x) * kMaxStep < 255 - v) {
            v = 255 - (255 - x) * kMaxStep;
        }
        curveOut[x] = static_cast<BYTE>(v);
        lastD = d;
    }

    // Smoothing: never falling, never rising by more than the packable step.
    for (int x = 1; x < kLevels; ++x) {
        const int t = curveOut[x] - curveOut[x - 1];
        if (t < 0) {
            curveOut[x] = curveOut[x - 1];
        } else if (t > kMaxStep) {
            curveOut[x] = static_cast<BYTE>(curveOut[x - 1] + kMaxStep);
        }
    }
}

} // namespace
} // namespace gradix

SUITE_API DWORD DensityTo1DCurve(BYTE pointCount, float dMax, const float* reference,
                                 const float* measured, const BYTE* defaultCurve, BYTE* curveOut) {
    using namespace gradix;
    if (pointCount != kPoints) {
        return CURVE_ERROR_ARGUMENT_1;
    }
    if (missing(reference) || !validReference(reference)) {
        return CURVE_ERROR_ARGUMENT_3;
    }
    if (!validDensity(dMax) || reference[kPoints - 1] * 1.0001f < dMax) {
        return CURVE_ERROR_ARGUMENT_2;
    }
    if (missing(measured) || !validDensities(measured)) {
        return CURVE_ERROR_ARGUMENT_4;
    }
    if (missing(defaultCurve)) {
        return CURVE_ERROR_ARGUMENT_5;
    }
    if (missing(curveOut)) {
        return CURVE_ERROR_ARGUMENT_6;
    }
    computeCurve(dMax, reference, measured, defaultCurve, curveOut);
    return CURVE_SUCCESS;
}
