// The approval of a device being added, on this device of the account: the
// work flow's progress and errors as the window's boxes, its QR code
// provider, and the window's approve row.
#include "zemvoQuickMain.h"

#include "Branding.h"
#include "DeviceCodeQrProvider.h"
#include "NewDeviceLink.h"
#include "ZemvoOIDCWorkFlow.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>

void zemvoQuickMain::setOIDCWorkFlow(ZemvoOIDCWorkFlow *flow)
{
    m_oidcFlow = flow;
    if (!flow)
        return;
    // What a web profile kept from an earlier run goes before any page.
    ZemvoOIDCWorkFlow::clearWebCookies();
    // The edition's texts come from the theme's "copy" object.
    flow->setCopyText([this](const QString &key) {
        return m_branding ? m_branding->palette().value(QStringLiteral("copy")).toMap().value(key).toString()
                          : QString();
    });
    connect(flow, &ZemvoOIDCWorkFlow::signalDeviceSyncProgress, this,
            [this](const QString &title, const QString &text) { showPopupMessageBox(text, title); });
    connect(flow, &ZemvoOIDCWorkFlow::signalDeviceSyncError, this, [this](const QString &title, const QString &text) {
        hidePopupMessageBox();
        showMessageBox(text, title);
    });
    connect(flow, &ZemvoOIDCWorkFlow::signalDeviceSyncEnded, this, [this](bool ok, bool) {
        if (ok)
            hidePopupMessageBox();
    });
    if (m_engine && !m_engine->imageProvider(QStringLiteral("devicecode")))
        m_engine->addImageProvider(QStringLiteral("devicecode"), new DeviceCodeQrProvider);
}

void zemvoQuickMain::setNewDeviceLink(NewDeviceLink *link)
{
    m_rootContext->setContextProperty(QStringLiteral("newDeviceLink"), link);
    if (m_engine && !m_engine->imageProvider(QStringLiteral("devicecode")))
        m_engine->addImageProvider(QStringLiteral("devicecode"), new DeviceCodeQrProvider);
}
