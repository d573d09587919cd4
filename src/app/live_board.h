// What a running Kelvor shows the administrator (session/live_file.h): its
// state file, held under its lock for as long as this Kelvor runs and
// written again whenever a frame that differs goes to the terminal or the
// state changes, and its request file, which the administrator's logoff
// writes. Nothing here wakes the Kelvor: a request wakes it through an
// inotify descriptor in its waits, and the waits it makes anyway look too.
#pragma once
#include <string>
#include "menu/cascading_menu.h"
#include "session/kelvor.h"
#include "session/live_file.h"

namespace kelvor {

class LiveBoard {
 public:
  // Takes a slot; without one (a full drive, no C:\KELVOR) nothing is shown.
  LiveBoard(Kelvor& k, const MenuState& menu);
  ~LiveBoard();
  LiveBoard(const LiveBoard&) = delete;
  LiveBoard& operator=(const LiveBoard&) = delete;

  // Writes the state file when what it would say has changed.
  void publish();
  // Reads a request that came, and empties the file for the next one.
  void takeRequest();

 private:
  LiveState state() const;

  Kelvor& k_;
  const MenuState& menu_;
  HeldFile held_;
  int request_ = -1;
  int notify_ = -1;
  std::string id_;
  std::string started_;
  std::string written_;
};

}  // namespace kelvor
