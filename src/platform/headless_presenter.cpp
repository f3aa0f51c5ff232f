// The presenter of a node whose terminal is the caller's: the screen model
// is kept by the door, nothing is drawn and no local key ever arrives.
#include "platform/presenter.h"

namespace {

class HeadlessPresenter : public Presenter {
 public:
  void Draw(const ScreenModel&) override {}
  int KeyFd() const override { return -1; }
  void PumpKeys(std::deque<std::string>&) override {}
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
};

}  // namespace

std::unique_ptr<Presenter> MakeHeadlessPresenter() { return std::make_unique<HeadlessPresenter>(); }
