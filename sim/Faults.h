// How a board's answers go wrong, switched on and off by name at run time. Each mode names
// the faults that spoil its answers in a table of its own, beside the mode; the board keeps
// which of them are on (FaultSwitch) and looks a name up in every mode's table.
#pragma once

#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestavon::sim {

// One fault of a mode's table.
struct FaultName {
    const char* name;        // "late", "reject-once"
    const char* description; // as zeko-sim's help gives it
    bool takesLine = false;  // named "name=N" with a number N >= 0 (data line, byte, command)
};

// A mode's faults: the heading zeko-sim's help shows above them (what they spoil, what N
// counts), and the names in the order of the mode's fault enum.
struct FaultTable {
    const char* heading;
    std::span<const FaultName> names;
};

// A mode's fault enum: its values number the entries of the table that `faultTable(F)`,
// declared beside the enum, returns.
template <typename F>
concept ModeFault = std::is_enum_v<F> && requires(F fault) {
    { faultTable(fault) } -> std::same_as<const FaultTable&>;
};

template <ModeFault F> const FaultName& faultEntry(F fault) {
    return faultTable(fault).names[static_cast<size_t>(fault)];
}

// "reject-once=N" for a fault with a line, else the name: how the help lists a fault.
std::string faultUsage(const FaultName& fault);

// A fault as given by name: "bad-checksum", or "reject-once=3" for one with a line.
struct FaultSetting {
    const FaultName* fault;
    std::optional<int> line; // set exactly when the fault takes a line
    bool operator==(const FaultSetting&) const = default;
};

// Which faults are on. A fault stays on until switched off; one with a line is on for the
// lines given, and switching it off without a line clears all of its lines.
class FaultSwitch {
public:
    void set(const FaultName& fault, bool on);
    // Switching a line on starts the fault's count afresh (count()).
    void set(const FaultName& fault, int line, bool on);
    void clear() { on_.clear(); }

    // For a fault with a line: on for any line.
    bool on(const FaultName& fault) const { return on_.count(&fault) != 0; }
    bool on(const FaultName& fault, int line) const;
    // Whether `line` comes after the first of the fault's lines.
    bool past(const FaultName& fault, int line) const;
    // For a fault that is on: one more of what it counts (the commands of a kind, say), and
    // their number since the fault was switched on. 0 while the fault is off.
    int count(const FaultName& fault);

    // The faults that are on as names, in the order of `tables`: "late", "reject-once=3".
    std::vector<std::string> settings(std::span<const FaultTable* const> tables) const;

private:
    struct State {
        std::set<int> lines;
        int count = 0;
    };
    std::map<const FaultName*, State> on_;
};

} // namespace kestavon::sim
