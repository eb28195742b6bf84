#pragma once
// One program instance: AppState, the platform that stands in for the PC, and the state of the
// driver, the tick counter, the screen toolkit and the buffer store. Every operation takes it.
#include <cstddef>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "buffer/buffer_store.h"
#include "link/serial_port.h"
#include "link/tick_counter.h"
#include "platform/pc.h"
#include "screen/screen.h"

namespace kt7 {

struct Kt7 {
  explicit Kt7(platform::Pc& platform) : pc(platform) {}
  Kt7(const Kt7&) = delete;
  Kt7& operator=(const Kt7&) = delete;

  platform::Pc& pc;
  AppState state;
  SerialPort serial;
  TickCounter ticks;
  ScreenState screen;
  BufferStore store;

  // The command-line words after the program name, and the current one.
  std::vector<std::string> args;
  std::size_t nextArg = 0;

  bool screenBuilt = false;  // the full-screen interface has been set up
};

}  // namespace kt7
