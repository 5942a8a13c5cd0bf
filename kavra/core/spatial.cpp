/*
 * Validates listener and source 3D parameters, converts them to and from the public record
 * structures, and turns one listener and one source into per-channel gains, a distance and a
 * Doppler ratio. The composite checks CheckListener and CheckSource return at the first failing
 * field. Spatialize does no validation of its own; it only guards against zero-length vectors and
 * a zero distance before it divides. All math runs in doubles through a small local vector type,
 * and float input is widened in From.
 */
#include "kavra/core/spatial.h"

#include <algorithm>
#include <cmath>

#include "kavra/core/gains.h"

namespace kavra {
namespace {

// These are the bounds of the Doppler ratio. Spatialize clamps every computed ratio into 0.25..4,
// and a source that approaches at or above the speed of sound gets the upper bound directly.
constexpr double kSpeedOfSound = 343.0;  // metres per second
constexpr double kMinDoppler = 0.25;
constexpr double kMaxDoppler = 4.0;

struct V3 {
    double x, y, z;
};
V3 From(const TARNVECTOR& v) { return {v.x, v.y, v.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// The float is tested before it is widened, so NaN and both infinities fail every check below.
bool Finite(float f) { return std::isfinite(f); }

}  // namespace

HRESULT CheckVector(const TARNVECTOR& v) {
    return Finite(v.x) && Finite(v.y) && Finite(v.z) ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

// Rejects a zero vector, or one that is parallel or antiparallel to the other. The cross product's
// length is |f||t| times the sine of the angle, so only angles whose sine exceeds one millionth
// pass, whatever the vectors' scale.
HRESULT CheckOrientation(const TARNVECTOR& front, const TARNVECTOR& top) {
    // Failures are negative HRESULTs, so the test < 0 catches any error the vector check returns.
    if (CheckVector(front) < 0 || CheckVector(top) < 0) return KAVRAERR_INVALIDPARAM;
    V3 f = From(front), t = From(top);
    double lf = Length(f), lt = Length(t);
    if (lf == 0 || lt == 0) return KAVRAERR_INVALIDPARAM;
    // Parallel when the cross product vanishes against the lengths.
    if (Length(Cross(f, t)) <= 1e-6 * lf * lt) return KAVRAERR_INVALIDPARAM;
    return KAVRA_OK;
}

HRESULT CheckDistanceFactor(float factor) {
    return Finite(factor) && factor > 0 ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

HRESULT CheckRolloffFactor(float factor) {
    return Finite(factor) && factor >= 0 && factor <= KAVRA3D_MAXROLLOFFFACTOR ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

HRESULT CheckDopplerFactor(float factor) {
    return Finite(factor) && factor >= 0 && factor <= KAVRA3D_MAXDOPPLERFACTOR ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

HRESULT CheckListener(const ListenerParams& p) {
    if (CheckVector(p.position) < 0 || CheckVector(p.velocity) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckOrientation(p.front, p.top) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckDistanceFactor(p.distanceFactor) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckRolloffFactor(p.rolloffFactor) < 0) return KAVRAERR_INVALIDPARAM;
    return CheckDopplerFactor(p.dopplerFactor);
}

// Equal angles are allowed. Spatialize then never reaches its interpolation, because any angle
// above inside is also at or above outside.
HRESULT CheckConeAngles(DWORD inside, DWORD outside) {
    if (inside > KAVRA3D_MAXCONEANGLE || outside > KAVRA3D_MAXCONEANGLE) return KAVRAERR_INVALIDPARAM;
    return inside <= outside ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

HRESULT CheckConeOrientation(const TARNVECTOR& v) {
    if (CheckVector(v) < 0) return KAVRAERR_INVALIDPARAM;
    return v.x == 0 && v.y == 0 && v.z == 0 ? KAVRAERR_INVALIDPARAM : KAVRA_OK;
}

HRESULT CheckConeOutsideVolume(LONG volume) {
    return volume >= KAVRABVOLUME_MIN && volume <= KAVRABVOLUME_MAX ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

HRESULT CheckMinDistance(float distance) { return Finite(distance) && distance > 0 ? KAVRA_OK : KAVRAERR_INVALIDPARAM; }

// Zero passes here even though the minimum must be positive. Spatialize raises its rolloff clamp
// point to the minimum distance in that case.
HRESULT CheckMaxDistance(float distance) { return Finite(distance) && distance >= 0 ? KAVRA_OK : KAVRAERR_INVALIDPARAM; }

HRESULT CheckMode(DWORD mode) { return mode <= KAVRA3DMODE_DISABLE ? KAVRA_OK : KAVRAERR_INVALIDPARAM; }

HRESULT CheckSource(const SourceParams& p) {
    if (CheckVector(p.position) < 0 || CheckVector(p.velocity) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckConeAngles(p.insideConeAngle, p.outsideConeAngle) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckConeOrientation(p.coneOrientation) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckConeOutsideVolume(p.coneOutsideVolume) < 0) return KAVRAERR_INVALIDPARAM;
    if (CheckMinDistance(p.minDistance) < 0 || CheckMaxDistance(p.maxDistance) < 0) return KAVRAERR_INVALIDPARAM;
    return CheckMode(p.mode);
}

HRESULT CheckApply(DWORD apply) {
    return apply == KAVRA3D_IMMEDIATE || apply == KAVRA3D_DEFERRED ? KAVRA_OK : KAVRAERR_INVALIDPARAM;
}

ListenerParams ListenerFrom(const KAVRA3DLISTENER& r) {
    ListenerParams p;
    p.position = r.vPosition;
    p.velocity = r.vVelocity;
    p.front = r.vOrientFront;
    p.top = r.vOrientTop;
    p.distanceFactor = r.flDistanceFactor;
    p.rolloffFactor = r.flRolloffFactor;
    p.dopplerFactor = r.flDopplerFactor;
    return p;
}

// The record is zero-filled first, so any field not copied from the parameters reads as zero, and
// dwSize is set to the structure's own size.
KAVRA3DLISTENER RecordOf(const ListenerParams& p) {
    KAVRA3DLISTENER r{};
    r.dwSize = sizeof(KAVRA3DLISTENER);
    r.vPosition = p.position;
    r.vVelocity = p.velocity;
    r.vOrientFront = p.front;
    r.vOrientTop = p.top;
    r.flDistanceFactor = p.distanceFactor;
    r.flRolloffFactor = p.rolloffFactor;
    r.flDopplerFactor = p.dopplerFactor;
    return r;
}

SourceParams SourceFrom(const KAVRA3DBUFFER& r) {
    SourceParams p;
    p.position = r.vPosition;
    p.velocity = r.vVelocity;
    p.insideConeAngle = r.dwInsideConeAngle;
    p.outsideConeAngle = r.dwOutsideConeAngle;
    p.coneOrientation = r.vConeOrientation;
    p.coneOutsideVolume = r.lConeOutsideVolume;
    p.minDistance = r.flMinDistance;
    p.maxDistance = r.flMaxDistance;
    p.mode = r.dwMode;
    return p;
}

KAVRA3DBUFFER RecordOf(const SourceParams& p) {
    KAVRA3DBUFFER r{};
    r.dwSize = sizeof(KAVRA3DBUFFER);
    r.vPosition = p.position;
    r.vVelocity = p.velocity;
    r.dwInsideConeAngle = p.insideConeAngle;
    r.dwOutsideConeAngle = p.outsideConeAngle;
    r.vConeOrientation = p.coneOrientation;
    r.lConeOutsideVolume = p.coneOutsideVolume;
    r.flMinDistance = p.minDistance;
    r.flMaxDistance = p.maxDistance;
    r.dwMode = p.mode;
    return r;
}

SpatialResult Spatialize(const ListenerParams& listener, const SourceParams& source, bool muteAtMaxDistance) {
    SpatialResult result;
    // A disabled source keeps the SpatialResult defaults: unit gains, ratio 1 and distance 0.
    if (source.mode == KAVRA3DMODE_DISABLE) return result;
    // In head-relative mode the source position is used as the offset from the listener, so the
    // listener position is not subtracted.
    V3 rel = source.mode == KAVRA3DMODE_HEADRELATIVE ? From(source.position)
                                                     : Sub(From(source.position), From(listener.position));
    double distance = Length(rel);
    result.distance = static_cast<float>(distance);

    // Distance: full level inside the minimum distance, then the rolloff curve up to the maximum.
    double gain = 1.0;
    double minD = source.minDistance;
    // maxD never falls below minD, so the rolloff span d - minD is never negative. The mute test
    // still compares with the unclamped maximum.
    double maxD = std::max<double>(source.maxDistance, minD);
    if (muteAtMaxDistance && distance > source.maxDistance) {
        gain = 0.0;
    } else if (distance > minD) {
        double d = std::min(distance, maxD);
        // Example: minimum 1, rolloff factor 1 and distance 3 within the maximum give 1 / (1 + 2)
        // = 1/3. A rolloff factor of 0 keeps the gain at 1 at every distance.
        gain = minD / (minD + listener.rolloffFactor * (d - minD));
    }

    // Cone: the angle between the cone axis and the direction towards the listener.
    if (source.insideConeAngle < KAVRA3D_MAXCONEANGLE && distance > 0) {
        V3 axis = From(source.coneOrientation);
        double axisLength = Length(axis);
        if (axisLength > 0) {
            V3 toListener{-rel.x / distance, -rel.y / distance, -rel.z / distance};
            double cosine = std::clamp(Dot(axis, toListener) / axisLength, -1.0, 1.0);
            // acos gives the angle off the axis; doubling it makes it comparable with cone angles,
            // which are full widths. A listener 45 degrees off the axis gives 90.
            double angle = std::acos(cosine) * 180.0 / 3.14159265358979323846 * 2.0;  // full cone angle
            double inside = source.insideConeAngle, outside = source.outsideConeAngle;
            double attenuation = 0;  // hundredths of a dB
            // Example: inside 90, outside 270 and a listener 90 degrees off the axis give angle
            // 180, which takes half of coneOutsideVolume. The division is reached only when inside
            // < angle < outside, so it is never by zero.
            if (angle >= outside) {
                attenuation = source.coneOutsideVolume;
            } else if (angle > inside) {
                attenuation = source.coneOutsideVolume * (angle - inside) / (outside - inside);
            }
            // The attenuation is in hundredths of a dB and is rounded to a LONG volume before
            // VolumeToGain turns it into a linear factor.
            gain *= VolumeToGain(static_cast<LONG>(std::lround(attenuation)));
        }
    }

    // Direction: project onto the listener's right-hand axis.
    double pan = 0;
    if (distance > 0) {
        // right = top × front. With the default top (0,1,0) and front (0,0,1) this is (1,0,0), so
        // positive x is to the right.
        V3 right = Cross(From(listener.top), From(listener.front));
        double rightLength = Length(right);
        // pan is the cosine between rel and the right axis. With the default orientation, a source
        // at (1,0,0) gives pan 1.
        if (rightLength > 0) pan = std::clamp(Dot(rel, right) / (rightLength * distance), -1.0, 1.0);
    }
    // Only the far channel is reduced. Pan 1 gives left 0 and right equal to the gain, and pan 0
    // leaves both at the full gain.
    result.left = static_cast<float>(gain * std::min(1.0, 1.0 - pan));
    result.right = static_cast<float>(gain * std::min(1.0, 1.0 + pan));

    // Doppler: approach raises the pitch, recession lowers it.
    if (distance > 0 && listener.dopplerFactor > 0) {
        // unit points from the listener towards the source. A listener moving towards the source
        // raises the numerator, and a source moving away raises the denominator.
        V3 unit{rel.x / distance, rel.y / distance, rel.z / distance};
        double scale = listener.distanceFactor * listener.dopplerFactor;
        double listenerSpeed = Dot(From(listener.velocity), unit) * scale;
        double sourceSpeed = Dot(From(source.velocity), unit) * scale;
        double denominator = kSpeedOfSound + sourceSpeed;
        // Example: scale 1, a still listener and a source approaching at 34.3 along the line give
        // 343 / 308.7 ≈ 1.11. A denominator at or below zero gets kMaxDoppler without dividing.
        double ratio = denominator <= 0 ? kMaxDoppler : (kSpeedOfSound + listenerSpeed) / denominator;
        result.dopplerRatio = std::clamp(ratio, kMinDoppler, kMaxDoppler);
    }
    return result;
}

}  // namespace kavra
