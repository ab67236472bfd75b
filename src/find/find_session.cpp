/*
 * Runs one incremental search: start checks the pattern and binds the model, each step scans the
 * next kStepElements elements and appends their hits, and next, previous and choose move the
 * current hit. A refused pattern leaves the model unbound, so the session is done and its status
 * shows the problem.
 */
#include "find_session.h"

#include <algorithm>

namespace planora {

void FindSession::start(const DrawingModel& model, const std::string& utf8Pattern) {
    clear();
    pattern_.emplace(utf8Pattern);
    if (!pattern_->usable()) {
        problem_ = pattern_->problemText();
        pattern_.reset();
        return;
    }
    model_ = &model;
}

void FindSession::clear() {
    model_ = nullptr;
    pattern_.reset();
    next_ = 0;
    hits_.clear();
    current_.reset();
    problem_.clear();
}

bool FindSession::step() {
    if (done() || !pattern_) {
        return false;
    }
    // Each call covers at most kStepElements elements; for example, 150000 elements take three
    // calls: 0–65536, 65536–131072 and 131072–150000.
    const std::size_t end = std::min(next_ + kStepElements, model_->store.elementCount());
    findTextsIn(*model_, *pattern_, next_, end, [&](const TextHit& hit) {
        hits_.push_back(hit);
        return true;
    });
    next_ = end;
    if (!current_ && !hits_.empty()) {
        current_ = 0;
    }
    return !done();
}

std::optional<std::size_t> FindSession::next() {
    if (hits_.empty()) {
        return std::nullopt;
    }
    // With 17 hits, 16 wraps to 0, and with none chosen it starts at 0.
    current_ = current_ ? (*current_ + 1) % hits_.size() : 0;
    return current_;
}

std::optional<std::size_t> FindSession::previous() {
    if (hits_.empty()) {
        return std::nullopt;
    }
    // From 0, or with none chosen, it goes to the last hit.
    current_ = current_ && *current_ > 0 ? *current_ - 1 : hits_.size() - 1;
    return current_;
}

std::optional<std::size_t> FindSession::choose(std::size_t index) {
    if (index >= hits_.size()) {
        return std::nullopt;
    }
    current_ = index;
    return current_;
}

std::string FindSession::statusText() const {
    if (!problem_.empty()) {
        return problem_;
    }
    if (!model_) {
        return {};
    }
    const std::string more = done() ? "" : " …";
    if (hits_.empty()) {
        return done() ? "Keine Treffer" : "Suche …";
    }
    return std::to_string(current_.value_or(0) + 1) + " von " + std::to_string(hits_.size()) +
           more;
}

}  // namespace planora
