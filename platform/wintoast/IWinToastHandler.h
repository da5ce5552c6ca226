#pragma once

namespace WinToastLib {

// What a shown toast reports back. The toast layer keeps a handler only by
// a non-owning pointer, for as long as one of its toasts can still report;
// a handler that goes away first is forgotten by the layer, so a late click
// reaches nobody.
class IWinToastHandler
{
public:
    enum WinToastDismissalReason {
        UserCanceled = 0,
        ApplicationHidden = 1,
        TimedOut = 2,
    };

    virtual ~IWinToastHandler();
    // A click on the toast itself.
    virtual void toastActivated() const = 0;
    // A click on one of its action buttons.
    virtual void toastActivated(int actionIndex) const = 0;
    virtual void toastDismissed(WinToastDismissalReason state) const = 0;
    virtual void toastFailed() const = 0;
};

} // namespace WinToastLib
