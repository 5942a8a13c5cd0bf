#pragma once
// 3D parameters of the listener and of a sound source, their validation, and
// what they do to a source: distance and cone attenuation, panning by direction
// and a Doppler pitch ratio. Every algorithm renders this way; the
// no-virtualization algorithm is exactly this plain stereo panning.
#include "kavra/kavradefs.h"

namespace kavra {

struct ListenerParams {
    TARNVECTOR position{0, 0, 0};
    TARNVECTOR velocity{0, 0, 0};
    TARNVECTOR front{0, 0, 1};
    TARNVECTOR top{0, 1, 0};
    float distanceFactor = KAVRA3D_DEFAULTDISTANCEFACTOR;
    float rolloffFactor = KAVRA3D_DEFAULTROLLOFFFACTOR;
    float dopplerFactor = KAVRA3D_DEFAULTDOPPLERFACTOR;
};

struct SourceParams {
    TARNVECTOR position{0, 0, 0};
    TARNVECTOR velocity{0, 0, 0};
    DWORD insideConeAngle = KAVRA3D_MAXCONEANGLE;
    DWORD outsideConeAngle = KAVRA3D_MAXCONEANGLE;
    TARNVECTOR coneOrientation{0, 0, 1};
    LONG coneOutsideVolume = 0;
    float minDistance = KAVRA3D_DEFAULTMINDISTANCE;
    float maxDistance = KAVRA3D_DEFAULTMAXDISTANCE;
    DWORD mode = KAVRA3DMODE_NORMAL;
};

// Each answers KAVRA_OK or KAVRAERR_INVALIDPARAM.
HRESULT CheckVector(const TARNVECTOR& v);  // finite components
HRESULT CheckOrientation(const TARNVECTOR& front, const TARNVECTOR& top);  // non-zero, not parallel
HRESULT CheckDistanceFactor(float factor);                                 // > 0
HRESULT CheckRolloffFactor(float factor);                                  // 0..10
HRESULT CheckDopplerFactor(float factor);                                  // 0..10
HRESULT CheckListener(const ListenerParams& p);
HRESULT CheckConeAngles(DWORD inside, DWORD outside);  // each 0..360, inside <= outside
HRESULT CheckConeOrientation(const TARNVECTOR& v);     // finite, non-zero
HRESULT CheckConeOutsideVolume(LONG volume);           // -10000..0
HRESULT CheckMinDistance(float distance);              // > 0
HRESULT CheckMaxDistance(float distance);              // >= 0
HRESULT CheckMode(DWORD mode);
HRESULT CheckSource(const SourceParams& p);
HRESULT CheckApply(DWORD apply);  // KAVRA3D_IMMEDIATE or KAVRA3D_DEFERRED

ListenerParams ListenerFrom(const KAVRA3DLISTENER& record);
KAVRA3DLISTENER RecordOf(const ListenerParams& p);
SourceParams SourceFrom(const KAVRA3DBUFFER& record);
KAVRA3DBUFFER RecordOf(const SourceParams& p);

struct SpatialResult {
    float left = 1.0f;
    float right = 1.0f;
    double dopplerRatio = 1.0;
    float distance = 0.0f;  // from the listener, in world units
};

SpatialResult Spatialize(const ListenerParams& listener, const SourceParams& source, bool muteAtMaxDistance);

}  // namespace kavra
