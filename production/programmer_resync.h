#pragma once
// The programmer brought back in step with the station after a chip whose flow was cut short by
// its failure box: data bytes that reached the programmer after it had stopped draining them
// were taken as command lines, one for each carriage return among them, and each was answered.
// Those answers wait on the line; the next chip's first command would read one as its own.

namespace kt7 {

struct Kt7;

// Drops what the line brings until it is quiet, pings the programmer and repeats, until a ping
// is answered with ACK and nothing follows that answer while the line stays quiet: true then, and
// at once on a line that has hung up (the next chip meets that as a link fault). False when no
// try of a few settled it.
bool resyncProgrammer(Kt7& kt);

}  // namespace kt7
