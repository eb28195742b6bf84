#pragma once
// How far the running chip operation has come, as its progress bar shows it. ops/ keeps it up to
// date while it draws the bar; a caller that reports progress elsewhere (a run without a screen)
// reads it through the hook it gave.
#include <cstdint>

namespace kt7 {

struct OperationProgress {
  const char* activity = "";      // the activity word on the operation screen ("WRITING", ...)
  std::int64_t bytes = 0;         // chip bytes of the engine's range
  std::int64_t bytesPerCell = 0;  // chip bytes one cell of the bar stands for
  int cells = 0;                  // bar cells drawn so far
  std::int64_t began = 0;         // clock time the engine drew its scale
  bool running = false;           // between the scale and the engine's end
  int result = 0;                 // the engine's result, once it has ended
  int paused = 0;                 // an engine run inside another draws on the same bar
  std::int64_t moved = 0;         // data bytes that went over the line so far
  bool barred = true;  // the engine draws a bar; one without tells only its start and end
};

}  // namespace kt7
