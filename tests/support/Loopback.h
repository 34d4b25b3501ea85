#pragma once
// Sockets on 127.0.0.1, the only host tests reach.

#include <string>

namespace testsupport {

// A TCP socket bound to a free port of 127.0.0.1 (close-on-exec), listening
// with `backlog` when it is above 0; -1 when that fails. `port` gets the port.
int bindLoopback(int backlog, int* port);

// A connection to 127.0.0.1:`port`, or -1.
int connectLoopback(int port);

// What a client sent on `fd` up to and with the blank line that ends its
// request head, or all it sent before it closed.
std::string readHead(int fd);

}  // namespace testsupport
