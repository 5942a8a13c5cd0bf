#pragma once
// What the listener and 3D buffer tests share: both families build the same scene (a
// looping hardware 3D tone, the listener on the primary buffer), so they run on the
// same cards, reach their verdicts alike and leave the same objects to release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "familysupport.h"

namespace scene3d {

using families::CaseRun;

inline constexpr DWORD kSeed = 777;
inline constexpr const char* kFallback = " testing fallback path for no virtualization algorithm ... ";
inline constexpr const char* kNoThreeD = "voices3d=0";
inline constexpr const char* kNoHardware = "voices=0;hwmem=0";
inline constexpr const char* kNotEqual = "The two vectors are NOT equal in direction";
inline constexpr const char* kStep = "Sleep(200)";

// Every device object, buffer, listener and 3D buffer the case made was released, and the
// sound library holds nothing more than before.
inline void ExpectReleased(const CaseRun& run) {
    EXPECT_EQ(run.Count("tKavraCreate returned KAVRA_OK"), run.Count("IKavra::Release returned 0"));
    EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer returned KAVRA_OK"), run.Count("IKavraBuffer::Release returned 0"));
    EXPECT_EQ(run.Count("IKavraBuffer::QueryInterface returned KAVRA_OK"),
              run.Count("IKavra3DListener::Release returned 0") + run.Count("IKavra3DBuffer::Release returned 0"));
    EXPECT_EQ(run.liveObjects, 0);
}

// A call line names the call and its arguments ("IKavra3DListener::SetPosition(1, 2, 3,
// immediate)"); outcome and detail lines have a blank before any parenthesis.
inline bool IsCall(const std::string& line) {
    const std::size_t open = line.find('(');
    return open != std::string::npos && line.find(' ') > open;
}

// The wrapper's calls and the sleeps among them, with the calls' arguments cut off.
inline std::vector<std::string> Calls(const CaseRun& run, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> calls;
    for (std::string line : run.Only(prefixes)) {
        if (!IsCall(line)) continue;
        if (line.rfind("Sleep(", 0) != 0) line = line.substr(0, line.find('('));
        calls.push_back(line);
    }
    return calls;
}

// The module's generator written out, to know what a case draws from its seed.
struct Draws {
    DWORD seed;
    DWORD Next(DWORD range) {
        seed = seed * 214013u + 2531011u;
        return seed % range;
    }
};

// A vector as the wrapper shows an immediate setting of it, from the first coordinate on.
inline std::string Vector3(float x, float y, float z) {
    char text[96];
    std::snprintf(text, sizeof text, "%.9g, %.9g, %.9g, immediate)", x, y, z);
    return text;
}

// ---- Every case on the healthy device, the two smaller machines and its faults ----

struct Case {
    const char* id;
    DWORD (*entry)();
};

struct Verdict {
    const char* id;
    DWORD (*entry)();
    const char* fault;
    const char* devices;
    DWORD result;
    const char* line;  // logged right before the FAIL banner (null: not asked for)
};

inline void PrintTo(const Verdict& v, std::ostream* os) {
    *os << "case " << v.id << " with " << (v.fault ? v.fault : "no fault") << " on "
        << (v.devices ? v.devices : "the default card");
}

// "Case42_hw_create_fails_card".
struct VerdictName {
    std::string operator()(const testing::TestParamInfo<Verdict>& info) const {
        const Verdict& v = info.param;
        return families::Identifier(families::CaseName(v.id) + "_" + (v.fault ? v.fault : "healthy") + "_" +
                                    (v.devices ? v.devices : "card"));
    }
};

// What every scene case does on the healthy card, without 3D voices (the
// no-virtualization path), without hardware voices (nothing to test) and when no
// hardware buffer can be had although the caps say so (the scene is not built).
inline std::vector<Verdict> SceneVerdicts(std::initializer_list<Case> cases) {
    std::vector<Verdict> rows;
    for (const Case& c : cases) {
        rows.push_back({c.id, c.entry, nullptr, nullptr, TPR_PASS, nullptr});
        rows.push_back({c.id, c.entry, nullptr, kNoThreeD, TPR_PASS, nullptr});
        rows.push_back({c.id, c.entry, nullptr, kNoHardware, TPR_PENDING, nullptr});
        rows.push_back({c.id, c.entry, "hw_create_fails", nullptr, TPR_FAIL, nullptr});
    }
    return rows;
}

// The verdict, one FAIL banner after the row's line for a failure, the fallback path
// only without 3D voices, nothing built when the card cannot run the case, one stop of
// the tone when it passed, and everything released.
inline void ExpectVerdict(const CaseRun& run, const Verdict& v) {
    EXPECT_EQ(run.result, v.result) << families::Joined(run.log);
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), families::kFailBannerLine), v.result == TPR_FAIL ? 1 : 0)
        << families::Joined(run.log);
    EXPECT_EQ(run.Logged(families::kPendingBannerLine), v.result == TPR_PENDING);
    EXPECT_EQ(run.Logged(kFallback), v.devices != nullptr && std::string(v.devices) == kNoThreeD);
    if (v.line != nullptr) {
        EXPECT_TRUE(run.Follows(v.line, families::kFailBannerLine)) << families::Joined(run.log);
    }
    if (v.result == TPR_PENDING) {
        // Nothing of the scene is built and no worker runs.
        EXPECT_EQ(run.Count("IKavra::CreateSoundBuffer("), 0);
        EXPECT_EQ(run.Count("Sleep("), 0);
    }
    if (v.result == TPR_PASS) {
        EXPECT_EQ(run.Count("IKavraBuffer::Stop returned KAVRA_OK"), 1);
    }
    ExpectReleased(run);
}

}  // namespace scene3d
