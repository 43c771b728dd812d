/*
 * Keeps the faults that are on in a map keyed by the address of their table entry, so callers must
 * pass the entry itself, not a copy. An entry in the map means the fault is on; its State holds
 * the lines and the count.
 */
#include "Faults.h"

namespace kestavon::sim {

std::string faultUsage(const FaultName& fault) {
    return fault.takesLine ? std::string(fault.name) + "=N" : std::string(fault.name);
}

void FaultSwitch::set(const FaultName& fault, bool on) {
    if (on) {
        // Creates an empty state, or leaves an existing one with its lines and count.
        on_[&fault];
    } else {
        on_.erase(&fault);
    }
}

void FaultSwitch::set(const FaultName& fault, int line, bool on) {
    if (on) {
        State& state = on_[&fault];
        state.lines.insert(line);
        state.count = 0;
        return;
    }
    const auto it = on_.find(&fault);
    if (it == on_.end()) {
        return;
    }
    it->second.lines.erase(line);
    // Without its last line the fault must leave the map, or on() without a line would still
    // report it.
    if (it->second.lines.empty()) {
        on_.erase(it);
    }
}

bool FaultSwitch::on(const FaultName& fault, int line) const {
    const auto it = on_.find(&fault);
    return it != on_.end() && it->second.lines.count(line) != 0;
}

bool FaultSwitch::past(const FaultName& fault, int line) const {
    const auto it = on_.find(&fault);
    // The set is sorted, so begin() is the smallest line: with 3 and 7 set, 4 is past and 3 is
    // not.
    return it != on_.end() && !it->second.lines.empty() && line > *it->second.lines.begin();
}

int FaultSwitch::count(const FaultName& fault) {
    const auto it = on_.find(&fault);
    return it == on_.end() ? 0 : ++it->second.count;
}

std::vector<std::string> FaultSwitch::settings(std::span<const FaultTable* const> tables) const {
    std::vector<std::string> names;
    for (const FaultTable* table : tables) {
        for (const FaultName& fault : table->names) {
            const auto it = on_.find(&fault);
            if (it == on_.end()) {
                continue;
            }
            if (!fault.takesLine) {
                names.emplace_back(fault.name);
            }
            for (int line : it->second.lines) {
                names.push_back(std::string(fault.name) + "=" + std::to_string(line));
            }
        }
    }
    return names;
}

} // namespace kestavon::sim
