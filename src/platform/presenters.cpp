// Placeholder until this module lands.
#include "platform/presenter.h"

namespace {
class NullPresenter : public Presenter {
 public:
  void Draw(const ScreenModel&) override {}
  // Minus one is the interface's value for having no key source, so a caller gets no descriptor to
  // wait on, and PumpKeys leaves the queue as it was.
  int KeyFd() const override { return -1; }
  void PumpKeys(std::deque<std::string>&) override {}
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
};
}  // namespace

std::unique_ptr<Presenter> MakeHeadlessPresenter() { return std::make_unique<NullPresenter>(); }
std::unique_ptr<Presenter> MakeCursesPresenter() { return std::make_unique<NullPresenter>(); }
