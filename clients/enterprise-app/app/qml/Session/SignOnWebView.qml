import QtQuick 2.15
import QtWebEngine 1.10

// The web view of the sign-on page: a private, in-memory profile, no
// plugins, no new windows, no address but the provider's own secure pages;
// the redirect address is handed on instead of loaded.
WebEngineView {
    id: root
    objectName: "ssoWebView"

    property string redirect
    readonly property string host: url.toString().length > 0 ? hostOf(url.toString()) : ""

    signal redirectReached(string address)

    function start(pageUrl, redirectAddress) {
        redirect = redirectAddress
        url = pageUrl
    }
    function hostOf(address) {
        var match = /^https:\/\/([^\/:?#]+)/.exec(address)
        return match ? match[1] : ""
    }

    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
    }
    settings.pluginsEnabled: false
    settings.localContentCanAccessRemoteUrls: false
    settings.localContentCanAccessFileUrls: false
    settings.javascriptCanOpenWindows: false

    onNavigationRequested: function(request) {
        var address = request.url.toString()
        if (redirect.length > 0 && address.indexOf(redirect) === 0) {
            request.action = WebEngineNavigationRequest.IgnoreRequest
            root.redirectReached(address)
        } else if (address.indexOf("https://") !== 0 && address !== "about:blank") {
            request.action = WebEngineNavigationRequest.IgnoreRequest
        }
    }
    onNewViewRequested: function(request) {}
}
