#pragma once
// The link put back to its power-on state: the break, the ring drained, both ends at 9,600 bits
// per second. After a failed exchange with the operator told (the link recovery), or without a
// word when a signal ends an operation before the normal shutdown.

namespace kt7 {

struct LinkContext;

enum class LinkReset {
  kQuietly,         // no window, no key, no ping: the shutdown talks to the programmer next
  kWithItsMessage,  // the "Comunication error occured!" window and its key wait, then a ping
};

// Break, ring drained, (the window and its key), the port at 9,600 bits per second with
// SpeedIndex and LinkSpeed saying so and the status panel told; with its message also a second
// break for bytes that came meanwhile, the ping and the window cleared.
void resetLink(LinkContext& kt, LinkReset how);
// The link recovery after a failed exchange.
inline void recoverLink(LinkContext& kt) {
  resetLink(kt, LinkReset::kWithItsMessage);
}
// Ends a data phase cut short (a signal, Esc, a failure) with a break, what was queued dropped.
// On a line that carries no break nothing more is sent after it (SerialPort::breakLost): the
// programmer would take any byte for data, and only switching it off and on ends its write.
// Nothing when no data phase is open.
void endDataPhase(LinkContext& kt);
// The "Comunication error occured!" window and its key wait; on a line that hung up, then the
// link's lineGone hook.
void showLinkError(LinkContext& kt);
// The port reopened at 9,600 bits per second (the speed table's first entry), SpeedIndex and
// LinkSpeed saying so and the status panel told.
void portToFirstSpeed(LinkContext& kt);

}  // namespace kt7
