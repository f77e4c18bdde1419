#pragma once

// The test side of our effect engine: the record of every call, the state of
// the last created handle (composer nodes, their intensities, filter,
// sticker) and injected failures. State lives for the whole process; Reset()
// empties it.

#include "bef_effect_ai_api.h"

#include <string>
#include <vector>

class BEF_SDK_API EffectSdkControl {
public:
    static void Reset();

    // One line per call, "name(arg, arg)"; null texts read "null", handles
    // "handle" or "null", lists "[a, b]".
    static std::vector<std::string> Calls();
    static void ClearCalls();
    static std::vector<std::string> CallsStartingWith(const std::string &prefix);

    // The next call of the named function answers code (and does nothing).
    static void FailNext(const std::string &name, int code);

    // On: every pass runs the engine's one defining program, none of the
    // faster routes that give the same bytes, so tests can compare the two.
    static void UseReferencePass(bool on);

    // State of the most recently created live handle; empty without one.
    static std::vector<std::string> CurrentNodes();
    // The intensity set for a key of a node, 0 when never set.
    static float NodeIntensity(const std::string &node, const std::string &key);
    static std::string CurrentFilter();
    static float FilterIntensity();
    static std::string CurrentSticker();
    static int LiveHandles();
};
