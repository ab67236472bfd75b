// The find bar's state: the typed pattern, the hits found so far (the search runs in steps, so
// that the first hit shows at once on the largest drawing), and the hit shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "drawing_search.h"

namespace planora {

class FindSession {
  public:
    // Elements looked at per step.
    static constexpr std::size_t kStepElements = 65536;

    // Starts a new search in `model` (which must outlive the session or the next start). An
    // unusable pattern gives no hits and a problem text.
    void start(const DrawingModel& model, const std::string& utf8Pattern);
    // Forgets the search (the drawing is about to change).
    void clear();

    // Looks at the next elements; returns true while there is more to look at.
    bool step();
    bool done() const { return model_ == nullptr || next_ >= model_->store.elementCount(); }

    const std::vector<TextHit>& hits() const { return hits_; }
    // The hit shown, once one was chosen (the first hit is chosen when it is found).
    std::optional<std::size_t> current() const { return current_; }
    // Goes to the next / previous hit, round the end; none when there is no hit.
    std::optional<std::size_t> next();
    std::optional<std::size_t> previous();
    // Chooses a hit by its place in hits() (a click in the list).
    std::optional<std::size_t> choose(std::size_t index);

    // "3 von 17", "3 von 17 …" while searching, "Keine Treffer", or the pattern's problem.
    std::string statusText() const;
    const std::string& problem() const { return problem_; }

  private:
    const DrawingModel* model_ = nullptr;
    std::optional<TextPattern> pattern_;
    std::size_t next_ = 0;
    std::vector<TextHit> hits_;
    std::optional<std::size_t> current_;
    std::string problem_;
};

}  // namespace planora
