// The C++ destination base: the configuration list's end rules, and the adapter that
// turns the C protocol into calls on an object.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/destination.h"

namespace {

using namespace std::string_literals;

// One parse case: the raw list, the rule for where it ends, and the pairs it should yield,
// flattened to strings so a mismatch prints readably.
struct PairCase {
    const char* name;
    std::string list;  // without the list's closing empty name
    sorrel::PairListEnd end;
    std::vector<std::string> expected;  // "name=value"
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairLists : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairLists, EndWhereTheRuleSays) {
    const PairCase& c = GetParam();
    // The list text carries each name and value with its own NUL, so this one appended NUL is the
    // empty name that closes the list; for "A\0" "1\0" the parser sees A, 1, then an empty name,
    // and stops with the single pair A=1.
    const std::string terminated = c.list + '\0';
    std::vector<std::string> got;
    // Each pair is joined as name=value, so an empty value shows as a trailing '=' (for example
    // "Bee=").
    for (const sorrel::NameValue& pair : sorrel::ParsePairList(terminated.c_str(), c.end))
        got.push_back(std::string(pair.name) + "=" + std::string(pair.value));
    EXPECT_EQ(got, c.expected);
}

// The literal is split after each "\0" so a following digit is not read into an octal escape
// ("\01" would be one byte), and the s suffix keeps the embedded NULs that a plain C string would
// cut off; the list holds A=1, Bee with an empty value, and C=3.
const std::string kWithEmptyValue = "A\0" "1\0Bee\0\0C\0" "3\0"s;

// The three rules differ only at Bee's empty value: EmptyName reads on through C=3,
// AfterEmptyValue stops with Bee= included, BeforeEmptyValue stops before it; in the last case the
// empty name after A=1 ends the list although B=2 follows.
INSTANTIATE_TEST_SUITE_P(
    Rules, PairLists,
    ::testing::Values(
        PairCase{"EmptyValueIsAValue", kWithEmptyValue, sorrel::PairListEnd::EmptyName, {"A=1", "Bee=", "C=3"}},
        PairCase{"EmptyValueIsTheLast", kWithEmptyValue, sorrel::PairListEnd::AfterEmptyValue, {"A=1", "Bee="}},
        PairCase{"EmptyValueIsLeftOut", kWithEmptyValue, sorrel::PairListEnd::BeforeEmptyValue, {"A=1"}},
        PairCase{"EmptyList", ""s, sorrel::PairListEnd::EmptyName, {}},
        PairCase{"EmptyNameEndsEveryRule", "A\0" "1\0\0" "B\0" "2\0"s, sorrel::PairListEnd::EmptyName, {"A=1"}}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST(PairLists, NoListHasNoPairsAndTheLongestNameIsMeasured) {
    // A null list yields no pairs rather than being dereferenced.
    EXPECT_TRUE(sorrel::ParsePairList(nullptr, sorrel::PairListEnd::EmptyName).empty());
    const std::string list = "ab\0x\0abcdef\0y\0"s + '\0';
    // Only names are measured: of ab and abcdef the longer has 6 characters, and the values x and
    // y play no part.
    EXPECT_EQ(sorrel::LongestName(sorrel::ParsePairList(list.c_str(), sorrel::PairListEnd::EmptyName)), 6u);
}

// A destination that notes what reaches it and throws when told to.
struct Probe final : sorrel::Destination {
    // What the adapter answers to SORREL_LOG_CAPS, checked against the first Send in the message
    // test.
    static constexpr intptr_t kCapabilities = SORREL_LOGCAP_LINE_ENDS;
    // The state is static because the adapter, not the test, creates and deletes each Probe, so
    // the test can reach it only through these shared members; calls keeps every callback in
    // order.
    static inline std::vector<std::string> calls;
    static inline bool refuse = false;
    static inline bool throwOnText = false;
    // Counts live instances so a test can see that SORREL_LOG_END deleted the object the install
    // created.
    static inline int alive = 0;

    Probe() { ++alive; }
    ~Probe() override { --alive; }
    // Returning null makes the adapter report a refused install; the block may be null (an install
    // sent with a zero block), which is logged as "?".
    static std::unique_ptr<Probe> Install(const SorrelInfoBlock* block) {
        if (refuse) return nullptr;
        calls.push_back(std::string("install ") + (block != nullptr && block->ownName ? block->ownName : "?"));
        return std::make_unique<Probe>();
    }
    void Record(uint32_t kind, uintptr_t value, const logrecord_tag& record) override {
        calls.push_back("record " + std::to_string(kind) + " " + std::to_string(value) + " " + record.szName);
    }
    void Text(uint32_t kind, const char* text) override {
        if (throwOnText) throw std::runtime_error("broken");
        calls.push_back("text " + std::to_string(kind) + " " + text);
    }
    void Configuration(const char* title, const char*) override {
        calls.push_back(std::string("config ") + (title != nullptr ? title : "(none)"));
    }
    // Adds 40 so the test can tell this object's answer (4 becomes 44) from a value the adapter
    // produced itself.
    intptr_t Verdict(uintptr_t status) override { return static_cast<intptr_t>(status) + 40; }
    void Defer(bool on) override { calls.push_back(on ? "defer on" : "defer off"); }
    void End(const SorrelInfoBlock*) override { calls.push_back("end"); }
};

class Adapter : public ::testing::Test {
protected:
    // The static state outlives each test, so it is reset here; alive is not reset, since every
    // test is expected to bring it back to zero.
    void SetUp() override {
        Probe::calls.clear();
        Probe::refuse = false;
        Probe::throwOnText = false;
    }
    // Calls the C entry point the adapter builds for Probe, in the argument order a host would
    // use: the message, the destination's word, then two message-specific values.
    static intptr_t Send(uint32_t message, uintptr_t word, uintptr_t second, intptr_t third) {
        return sorrel::DestinationProc<Probe>(message, word, second, third);
    }
};

TEST_F(Adapter, TurnsEachMessageIntoItsCallAndDeletesTheObjectAtTheEnd) {
    EXPECT_EQ(Send(SORREL_LOG_CAPS, 0, 0, 0), SORREL_LOGCAP_LINE_ENDS);
    uintptr_t word = 0;
    SorrelInfoBlock block{};
    block.ownName = "Probe";
    // Install writes the new object's pointer into the word whose address is passed, answers 0,
    // and every later message passes that word back.
    ASSERT_EQ(Send(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&word), reinterpret_cast<uintptr_t>(&block), 0), 0);
    ASSERT_NE(word, 0u);
    EXPECT_EQ(Probe::alive, 1);

    char name[] = "Root\\Case";
    logrecord_tag record{};
    record.szName = name;
    char text[] = "hello";
    Send(SORREL_LOG_END_CASE, word, 4, reinterpret_cast<intptr_t>(&record));
    Send(SORREL_LOG_END_CASE, word, 1, 0);  // no record: nothing to call with
    Send(SORREL_LOG_RAW, word, reinterpret_cast<uintptr_t>(text), 0);
    Send(SORREL_LOG_SUMMARY, word, 0, 0);  // no text: nothing
    // A null title reaches Configuration as null, which Probe logs as "(none)".
    Send(SORREL_LOG_CONFIG, word, 0, 0);
    Send(SORREL_LOG_DEFER, word, 0, 1);
    EXPECT_EQ(Send(SORREL_LOG_VERDICT, word, 4, 0), 44);
    Send(SORREL_LOG_END, word, reinterpret_cast<uintptr_t>(&block), 0);
    // After END the adapter has both called End and deleted the object.
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(Probe::calls, (std::vector<std::string>{"install Probe", "record 9 4 Root\\Case", "text 8 hello",
                                                      "config (none)", "defer on", "end"}));
}

TEST_F(Adapter, ARefusedInstallAnswersOneAndLeavesTheWordEmpty) {
    Probe::refuse = true;
    uintptr_t word = 0;
    EXPECT_EQ(Send(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&word), 0, 0), 1);
    EXPECT_EQ(word, 0u);
    // With no word to fill, the install is refused with 1.
    EXPECT_EQ(Send(SORREL_LOG_INSTALL, 0, 0, 0), 1) << "no word to fill";
    char text[] = "x";
    // With a zero word there is no object, so the messages are dropped and answer 0 without
    // reaching Probe.
    EXPECT_EQ(Send(SORREL_LOG_RAW, 0, reinterpret_cast<uintptr_t>(text), 0), 0);
    EXPECT_EQ(Send(SORREL_LOG_VERDICT, 0, 1, 0), 0) << "no state, no verdict of its own";
    EXPECT_TRUE(Probe::calls.empty());
}

TEST_F(Adapter, AnExceptionStaysInsideTheDestination) {
    uintptr_t word = 0;
    ASSERT_EQ(Send(SORREL_LOG_INSTALL, reinterpret_cast<uintptr_t>(&word), 0, 0), 0);
    Probe::throwOnText = true;
    char text[] = "x";
    // The throw from Text is caught in the adapter and the message answers 0; the object survives
    // and takes the next text normally.
    EXPECT_EQ(Send(SORREL_LOG_RAW, word, reinterpret_cast<uintptr_t>(text), 0), 0);
    Probe::throwOnText = false;
    Send(SORREL_LOG_RAW, word, reinterpret_cast<uintptr_t>(text), 0);
    Send(SORREL_LOG_END, word, 0, 0);
    EXPECT_EQ(Probe::calls, (std::vector<std::string>{"install ?", "text 8 x", "end"}));
    EXPECT_EQ(Probe::alive, 0);
}

}  // namespace
