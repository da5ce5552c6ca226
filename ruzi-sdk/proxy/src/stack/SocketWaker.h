#pragma once
// What a stack socket calls once when send space frees up or its state
// changes. The socket owns it until then and drops it unwoken if the socket
// goes first.
namespace proxy {

class SocketWaker {
public:
    virtual ~SocketWaker() = default;
    virtual void wake() = 0;
};

}  // namespace proxy
