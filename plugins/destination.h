// One way to write a log destination in C++: derive from sorrel::Destination,
// override what the destination does, and hand DestinationProc<YourType> to the
// harness (or return it from LogTypeProc). The adapter owns the casts between the
// C protocol's words and the object, answers the capability message, keeps every
// exception inside, and deletes the object after the end message. Header only, so
// the built-in destinations and the loadable ones share it without a library.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "plugins/sorrel_plugin.h"

namespace sorrel {

// Where a configuration name/value list ends. Every list ends at an empty name; the
// destinations differ in what an empty value does.
enum class PairListEnd {
    EmptyName,         // an empty value is a value like any other
    AfterEmptyValue,   // the pair with the empty value is the last one
    BeforeEmptyValue,  // the pair with the empty value is not part of the list
};

struct NameValue {
    std::string_view name;
    std::string_view value;
};

// The pairs of a list of NUL-terminated names and values (null: no pairs).
inline std::vector<NameValue> ParsePairList(const char* list, PairListEnd end) {
    std::vector<NameValue> pairs;
    for (const char* p = list; p != nullptr && *p != '\0';) {
        const char* name = p;
        const char* value = name + std::strlen(name) + 1;
        const bool emptyValue = *value == '\0';
        if (emptyValue && end == PairListEnd::BeforeEmptyValue) break;
        pairs.push_back({name, value});
        if (emptyValue && end == PairListEnd::AfterEmptyValue) break;
        p = value + std::strlen(value) + 1;
    }
    return pairs;
}

// The length of the longest name of a list.
inline std::size_t LongestName(const std::vector<NameValue>& pairs) {
    std::size_t longest = 0;
    for (const NameValue& pair : pairs) longest = pair.name.size() > longest ? pair.name.size() : longest;
    return longest;
}

// Which thread calls which operation: see the message list in plugins/sorrel_plugin.h.
class Destination {
public:
    virtual ~Destination() = default;

    virtual void Restore(const SorrelInfoBlock& /*settings*/) {}
    virtual void Save(const SorrelInfoBlock& /*settings*/) {}
    virtual void Paths(const char* /*source*/, const char* /*destination*/) {}
    // Start and end of run, start and end of case, case not executed. `value` is the
    // result (end of case) or the run status (end of run), 0 otherwise.
    virtual void Record(uint32_t /*kind*/, uintptr_t /*value*/, const logrecord_tag& /*record*/) {}
    // `pairs` is the raw list; ParsePairList reads it with the destination's end rule.
    virtual void Configuration(const char* /*title*/, const char* /*pairs*/) {}
    // Raw text (SORREL_LOG_RAW) and summaries (SORREL_LOG_SUMMARY).
    virtual void Text(uint32_t /*kind*/, const char* /*text*/) {}
    virtual void Setup(void* /*instance*/, void* /*owner*/) {}
    // Asked after the end-of-run record: whether some of this run's output could not be
    // written (the destination has said why); the run's report is then incomplete.
    virtual bool OutputIncomplete() { return false; }
    // The program's exit code when this is the verdict destination.
    virtual intptr_t Verdict(uintptr_t /*status*/) { return 0; }
    virtual void Commit() {}
    virtual void Defer(bool /*on*/) {}
    virtual void Discard() {}
    // Called before the object is deleted.
    virtual void End(const SorrelInfoBlock* /*block*/) {}
};

// Everything but install and capabilities, for an installed destination.
inline intptr_t Deliver(Destination& d, uint32_t message, uintptr_t second, intptr_t third) {
    const auto* block = reinterpret_cast<const SorrelInfoBlock*>(second);
    switch (message) {
    case SORREL_LOG_RESTORE:
        if (block != nullptr) d.Restore(*block);
        break;
    case SORREL_LOG_SAVE:
        if (block != nullptr) d.Save(*block);
        break;
    case SORREL_LOG_PATHS:
        d.Paths(reinterpret_cast<const char*>(second), reinterpret_cast<const char*>(third));
        break;
    case SORREL_LOG_START_RUN:
    case SORREL_LOG_START_CASE:
    case SORREL_LOG_NOT_RUN:
    case SORREL_LOG_END_CASE:
        if (third != 0) d.Record(message, second, *reinterpret_cast<const logrecord_tag*>(third));
        break;
    case SORREL_LOG_END_RUN:
        if (third != 0) d.Record(message, second, *reinterpret_cast<const logrecord_tag*>(third));
        return d.OutputIncomplete() ? 1 : 0;
    case SORREL_LOG_CONFIG:
        d.Configuration(reinterpret_cast<const char*>(second), reinterpret_cast<const char*>(third));
        break;
    case SORREL_LOG_RAW:
    case SORREL_LOG_SUMMARY:
        if (second != 0) d.Text(message, reinterpret_cast<const char*>(second));
        break;
    case SORREL_LOG_SETUP:
        d.Setup(reinterpret_cast<void*>(second), reinterpret_cast<void*>(third));
        break;
    case SORREL_LOG_VERDICT:
        return d.Verdict(second);
    case SORREL_LOG_COMMIT:
        d.Commit();
        break;
    case SORREL_LOG_DEFER:
        d.Defer(third != 0);
        break;
    case SORREL_LOG_DISCARD:
        d.Discard();
        break;
    case SORREL_LOG_END:
        d.End(block);
        delete &d;
        break;
    default:
        break;
    }
    return 0;
}

// The message procedure of destination type D. D provides
//   static constexpr intptr_t kCapabilities;   // SORREL_LOGCAP_* bits
//   static std::unique_ptr<D> Install(const SorrelInfoBlock* block);   // null refuses
// and derives from Destination. Before install (and after a refused one) the private
// word is 0 and every message but capabilities and install answers 0.
template <class D>
intptr_t DestinationProc(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third) noexcept {
    try {
        if (message == SORREL_LOG_CAPS) return D::kCapabilities;
        if (message == SORREL_LOG_INSTALL) {
            auto* word = reinterpret_cast<uintptr_t*>(privateData);
            if (word == nullptr) return 1;
            std::unique_ptr<D> made = D::Install(reinterpret_cast<const SorrelInfoBlock*>(second));
            if (made == nullptr) return 1;
            *word = reinterpret_cast<uintptr_t>(static_cast<Destination*>(made.release()));
            return 0;
        }
        auto* d = reinterpret_cast<Destination*>(privateData);
        if (d == nullptr) return 0;
        return Deliver(*d, message, second, third);
    } catch (...) {
        // Nothing but an answer leaves a destination.
        return message == SORREL_LOG_INSTALL ? 1 : 0;
    }
}

// The "LogTypeProc" entry point of a loadable destination library.
template <class D>
intptr_t LogTypeEntry(uint32_t request, void* buffer) noexcept {
    switch (request) {
    case SORREL_TYPE_PROCEDURE: return reinterpret_cast<intptr_t>(&DestinationProc<D>);
    case SORREL_TYPE_NAME:
        if (buffer != nullptr) {
            // The harness's buffer holds 512 bytes.
            std::strncpy(static_cast<char*>(buffer), D::kDefaultName, 511);
            static_cast<char*>(buffer)[511] = '\0';
        }
        return 0;
    case SORREL_TYPE_LEVEL: return D::kDefaultLevel;
    case SORREL_TYPE_NUMBER: return D::kDefaultLogType;
    default: return 0;
    }
}

}  // namespace sorrel
