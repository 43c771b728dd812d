#include "Outcome.h"

namespace kestavon {

void showMessage(Panel& panel, Outcome& outcome, const QString& text) {
    outcome.messages << text;
    panel.ShowErrMsg(text);
}

void showTerm(Panel& panel, Outcome& outcome, const QString& text) {
    outcome.term = text;
    panel.setTerm(text);
}

OutcomeTimer::OutcomeTimer(Outcome& outcome, double steadyNow)
    : outcome_(outcome), start_(steadyNow) {
    outcome_.started = std::chrono::system_clock::now();
}

void OutcomeTimer::finish(double steadyNow) {
    outcome_.seconds = steadyNow - start_;
}

} // namespace kestavon
