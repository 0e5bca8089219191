// The script replayed through the DEBUG model.
#include "exact/replay_check.h"

#include "check/debug_model.h"

namespace exact {
namespace {

const char* GenerationName(check::Generation generation) {
  return generation == check::Generation::kOlder ? "the older DEBUG" : "the newer DEBUG";
}

class ExpectOneWrite : public check::ReplayListener {
 public:
  ExpectOneWrite(std::string_view name, std::string_view bytes) : name_(name), bytes_(bytes) {}

  void OnFinding(check::Generation generation, const check::Finding& finding) override {
    Note(std::string(GenerationName(generation)) + " refuses or loses something at line " +
         std::to_string(finding.first_line));
  }

  void OnWrite(check::Generation generation, const check::Write& write) override {
    int& writes = generation == check::Generation::kOlder ? older_writes_ : newer_writes_;
    ++writes;
    if (writes > 1) {
      Note(std::string(GenerationName(generation)) + " writes more than one file");
    } else if (write.name != name_) {
      Note(std::string(GenerationName(generation)) + " writes " + std::string(write.name));
    } else if (write.bytes != bytes_) {
      Note(std::string(GenerationName(generation)) + " writes other bytes");
    }
  }

  // Once the replay is over: what went wrong, or empty.
  std::string Problem(const check::Quits& quits) {
    if (older_writes_ == 0 || newer_writes_ == 0) Note("a DEBUG writes no file");
    if (!quits.older || !quits.newer) Note("a DEBUG does not quit");
    return problem_;
  }

 private:
  void Note(std::string problem) {
    if (problem_.empty()) problem_ = std::move(problem);
  }

  std::string_view name_;
  std::string_view bytes_;
  int older_writes_ = 0;
  int newer_writes_ = 0;
  std::string problem_;
};

}  // namespace

std::string ReplayProblem(std::string_view script, std::string_view name, std::string_view bytes) {
  ExpectOneWrite listener(name, bytes);
  const check::Quits quits = check::ReplayBothGenerations(script, listener);
  return listener.Problem(quits);
}

}  // namespace exact
