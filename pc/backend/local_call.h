#pragma once

namespace pc::backend {

// The host's part in a call the door takes locally, with nobody on a line: the host may then
// give the sysop a terminal that it kept free for a caller (a BBS that starts the door on
// its own terminal as standard I/O).
class LocalCall {
public:
    virtual ~LocalCall() = default;
    // The door knows now that the call is local. It may say so more than once; the host acts
    // on the first.
    virtual void begin_local_call() = 0;
};

}  // namespace pc::backend
