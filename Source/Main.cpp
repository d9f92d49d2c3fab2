// Tolva Remote: the application, its one window, and MainComponent, which hosts the web view with
// the embedded page, the bridge between page and host, and the phone link.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include "CredentialStore.h"
#if defined(TOLVA_MIDI)
#include "Midi.h"
#endif
#include "MixerFiles.h"
#ifdef TOLVA_OSC
#include "Osc.h"
#endif
#include "Pairing.h"
#include "QuitSignal.h"
#include "RemoteLink.h"
#include "ResourceProvider.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "StoreWait.h"
#include "SystemUser.h"
#include "WindowKeeper.h"

namespace
{
// The page's own scheme: documents come from the resource table, never from disk or network.
const QByteArray schemeName = QByteArrayLiteral("tolva");
const QString schemeHost = QStringLiteral("app");
const QString resourceProviderRoot = QStringLiteral("tolva://app/");

bool isOwnUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(schemeName) && url.host() == schemeHost;
}

// Serves the resource table under tolva://app/ by the provider's path rules.
class ResourceSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        if (job->requestMethod() != "GET" || url.host() != schemeHost)
        {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
        if (url.hasQuery())
            path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        const auto resource = provideResource(std::string_view(path.constData(), static_cast<size_t>(path.size())));
        if (!resource)
        {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(resource->data.data(), static_cast<qsizetype>(resource->data.size()));
        job->reply(QByteArray::fromStdString(resource->mimeType), body);
    }
};

// Nothing outside the page's own scheme is ever fetched, whatever a phone sends.
class OwnSchemeOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        // data: and blob: carry bytes the page itself made; they fetch nothing.
        if (!(isOwnUrl(info.requestUrl()) || scheme == QLatin1String("data") || scheme == QLatin1String("blob")))
            info.block(true);
    }
};

// The page may navigate only among its own documents (it reloads itself to change language)
// and never opens a window.
class OwnPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return isOwnUrl(url); }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // The program writes no log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
    // A file the page asks for (an import): the system's dialog. Test only: the harness names
    // the file the dialog answers with, as for mixer files.
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& old, const QStringList& types) override
    {
        const QString testAnswer = qEnvironmentVariable("TOLVA_TEST_FILE_DIALOG");
        return testAnswer.isEmpty() ? QWebEnginePage::chooseFiles(mode, old, types) : QStringList{testAnswer};
    }
};

// A file the page made itself (an export, handed over as a blob) is saved where the user picks;
// nothing from anywhere else is ever downloaded.
void saveExport(QWidget* parent, QWebEngineDownloadRequest* download)
{
    if (download->url().scheme() != QLatin1String("blob"))
    {
        download->cancel();
        return;
    }
    QString path = qEnvironmentVariable("TOLVA_TEST_FILE_DIALOG");
    if (path.isEmpty())
        path = QFileDialog::getSaveFileName(parent, QString(), QDir::homePath() + QLatin1Char('/') + download->downloadFileName());
    if (path.isEmpty())
    {
        download->cancel();
        return;
    }
    download->setDownloadDirectory(QFileInfo(path).absolutePath());
    download->setDownloadFileName(QFileInfo(path).fileName());
    download->accept();
}

// The system's quit request arrives on a descriptor; the message loop turns it into an orderly quit.
void quitOnSignals(const std::function<void()>& quit)
{
    const int fd = tolva::quitSignalDescriptor();
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [quit] {
        tolva::takeQuitSignal();
        quit();
    });
}

// The system's own file dialog for a mixer file; an empty answer when the user cancels.
QString pickMixerFile(QWidget* parent, bool save, const QString& suggested, const QString& title)
{
    // Test only: an end-to-end test cannot click the system's dialog, so its harness names the
    // path the dialog answers with. Nothing else sets this; without it the dialog shows.
    const QString testAnswer = qEnvironmentVariable("TOLVA_TEST_FILE_DIALOG");
    if (!testAnswer.isEmpty())
        return testAnswer;
    QFileDialog dialog(parent, title, QFileInfo(suggested).absolutePath(),
                       QStringLiteral("Mixer Tolva (*.%1)").arg(QLatin1String(mixerfiles::fileSuffix)));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QLatin1String(mixerfiles::fileSuffix));
    if (save)
        dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// The object the injected bridge script talks to over the web channel. The page emits events
// through post(); the host answers and pushes its events through hostEvent().
class HostChannel : public QObject
{
    Q_OBJECT

public:
    // Answers one message from the page; nothing for a message that is not a call.
    using Answer = std::function<std::optional<nlohmann::ordered_json>(const std::string&)>;

    // `run` runs a call now or, while the host waits for the credential store, after it.
    using Run = std::function<void(std::function<void()>)>;

    HostChannel(Answer answer_, Run run_) : answer(std::move(answer_)), run(std::move(run_)) {}

    // Every value from the page is checked for its type before use (Pairing's bridgeMessage);
    // a wrong one is ignored, never thrown out of here.
    Q_INVOKABLE void post(const QString& message)
    {
        run([this, text = message.toStdString()] {
            if (const auto complete = answer(text))
                emitToPage("__juce__complete", *complete);
        });
    }

    void emitToPage(const QString& name, const nlohmann::ordered_json& payload)
    {
        emit hostEvent(name, QString::fromStdString(wire::lineOf(payload)));
    }

    // A text payload travels as base64 of its UTF-8 bytes: escaped as JSON (for the event, then
    // again for the channel's message) a phone's control bytes would grow sevenfold and hold the
    // message thread for a tenth of a second per long line; base64 grows by a third, whatever
    // the bytes. With a receipt, the line counts against the link's inbound bound until the
    // page says it has handled it, so a phone can run no further ahead than the page.
    void emitTextToPage(const QString& name, const std::string& text, std::shared_ptr<void> receipt)
    {
        const QByteArray encoded = QByteArray::fromRawData(text.data(), qsizetype(text.size())).toBase64();
        uint64_t number = 0;
        if (receipt)
        {
            number = ++lastNumber;
            awaiting.emplace_back(number, std::move(receipt));
        }
        emit hostText(name, QString::fromLatin1(encoded), double(number));
    }

    // The page has handled every text event up to this number. Anything else is ignored.
    Q_INVOKABLE void taken(double number)
    {
        if (!(number >= 1 && number <= double(lastNumber)))
            return;
        while (!awaiting.empty() && double(awaiting.front().first) <= number)
            awaiting.pop_front();
    }

    // A page that is loading will never answer for what the one before it was sent.
    void forgetAwaited() { awaiting.clear(); }

signals:
    void hostEvent(const QString& name, const QString& payloadJson);
    void hostText(const QString& name, const QString& base64, double number);

protected:
    // The web channel offers every slot to page script, QObject's deleteLater among them; the
    // host owns this object, so a deletion asked for by the page is ignored.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::DeferredDelete)
            return true;
        return QObject::event(e);
    }

private:
    Answer answer;
    Run run;
    uint64_t lastNumber = 0;
    std::deque<std::pair<uint64_t, std::shared_ptr<void>>> awaiting;
};

// The window's content: settings, phone link and the web view with the page. Members are built
// in this order and destroyed in reverse, so quitting removes the web view first, then the link
// (closing the connection, then stopping discovery, each with a bounded wait), then the settings.
class MainComponent : public QWidget
{
public:
    MainComponent()
        : storeWait(std::make_shared<StoreWait>([this](const char* state) { emitStoreState(state); })),
          properties(Settings::defaultFile()),
          link([wait = storeWait](std::function<void()> call) {
              // Runs on the message thread, in posting order, never while the credential store
              // is being waited for.
              QMetaObject::invokeMethod(
                  qApp, [wait, call = std::move(call)]() mutable { wait->run(std::move(call)); }, Qt::QueuedConnection);
          }),
          pairing(properties, tokens, currentIp, link, QSysInfo::machineHostName().toStdString(),
                  [this](const std::string& event, const std::string& text) {
                      if (channelObject)
                          channelObject->emitTextToPage(QString::fromStdString(event), text, std::move(pendingReceipt));
                  }),
          mixerFiles(
              Settings::defaultFolder() + QStringLiteral("/Mixer history"),
              [this](bool save, const QString& name, const QString& title) { return pickMixerFile(this, save, name, title); },
              [this] { return properties.value("lang", "en") != "id"; })
#if defined(TOLVA_MIDI)
          ,
          midi([](std::function<void()> call) { QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection); },
               [this](const std::string& event, const nlohmann::ordered_json& payload) {
                   if (channelObject)
                       channelObject->emitToPage(QString::fromStdString(event), payload);
               })
#endif
    {
        pairing.addFunctions([this](const std::string& name, const nlohmann::ordered_json& params) {
            return mixerFiles.invoke(name, params);
        });
#if defined(TOLVA_MIDI)
        pairing.addFunctions([this](const std::string& name, const nlohmann::ordered_json& params) {
            return midi.invoke(name, params);
        });
#endif
        waitForTheStoreVisibly();
        buildBrowser();
        pairing.start();
        startOsc();
        link.lineHandler = [this](const RemoteLink::Delivery& d) {
            pendingReceipt = d.receipt; // goes with the "rm" event this line becomes
            pairing.lineFromPhone(d.text, d.connection);
            pendingReceipt.reset();
        };
        link.closeHandler = [this](const RemoteLink::Delivery& d) { pairing.connectionClosed(d.text, d.ending, d.connection); };

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser.get());
        browser->setUrl(QUrl(resourceProviderRoot + QStringLiteral("index.html")));
        resize(1280, 820);
    }

    // The window keeps its size and place in the same settings file.
    Settings& settings() { return properties; }

    ~MainComponent() override
    {
        storeWait->close();
        // Posted lines may still be queued; they must find no page to talk to.
        link.lineHandler = nullptr;
        link.closeHandler = nullptr;
    }

private:
    // The system may ask for the keyring's password the first time a token is stored: the window
    // stays alive and the page says what it waits for. A person needs longer than a store that
    // simply does not answer.
    void waitForTheStoreVisibly() { tokens.setWaiter(storeWait->waiter(), 60000); }

    void emitStoreState(const char* state)
    {
        if (channelObject)
            channelObject->emitToPage(QString::fromLatin1(pairing::storeEvent), nlohmann::ordered_json(state));
    }

    void emitToPage(const std::string& event, const std::string& payloadJson)
    {
        if (channelObject)
            channelObject->emitToPage(QString::fromStdString(event), nlohmann::ordered_json(payloadJson));
    }

    // The OSC server is off until the user switches it on; its settings live beside the pairings.
    void startOsc()
    {
#ifdef TOLVA_OSC
        oscServer = std::make_unique<osc::Server>(
            [](std::function<void()> call) { QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection); },
            [this](const std::string& event, const std::string& payload) { emitToPage(event, payload); },
            [this](const std::string& key) { return properties.value(key); },
            [this](const std::string& key, const std::string& value) {
                properties.setValue(key, value);
                properties.saveIfNeeded();
            });
        pairing.addFunctions([this](const std::string& name, const nlohmann::ordered_json& params) {
            return oscServer ? oscServer->invoke(name, params) : std::nullopt;
        });
        oscServer->start();
#endif
    }

    void buildBrowser()
    {
        // A named profile keeps the page's local storage across starts, beside the settings file.
        const QString storage = Settings::defaultFolder() + QStringLiteral("/WebView");
        profile = std::make_unique<QWebEngineProfile>(QStringLiteral("TolvaRemote"));
        profile->setPersistentStoragePath(storage);
        profile->setCachePath(storage + QStringLiteral("/Cache"));
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        schemeHandler = std::make_unique<ResourceSchemeHandler>();
        interceptor = std::make_unique<OwnSchemeOnly>();
        profile->installUrlSchemeHandler(schemeName, schemeHandler.get());
        profile->setUrlRequestInterceptor(interceptor.get());
        QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, this,
                         [this](QWebEngineDownloadRequest* download) { saveExport(this, download); });

        channelObject = std::make_unique<HostChannel>(
            [this](const std::string& message) { return pairing.bridgeMessage(message); },
            [this](std::function<void()> call) { storeWait->run(std::move(call)); });
        channel = std::make_unique<QWebChannel>();
        channel->registerObject(QStringLiteral("tolvaHost"), channelObject.get());

        page = std::make_unique<OwnPage>(profile.get());
        page->setBackgroundColor(QColor(0x2d, 0x2d, 0x31));
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        page->setWebChannel(channel.get());
        QObject::connect(page.get(), &QWebEnginePage::loadStarted, channelObject.get(), &HostChannel::forgetAwaited);

        // The bridge object must exist before the first page script runs.
        QWebEngineScript bridgeScript;
        bridgeScript.setName(QStringLiteral("tolva-bridge"));
        bridgeScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridgeScript.setWorldId(QWebEngineScript::MainWorld);
        bridgeScript.setRunsOnSubFrames(false);
        bridgeScript.setSourceCode(readFile(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
                                   readFile(QStringLiteral(":/host/bridge.js")));
        page->scripts().insert(bridgeScript);

        browser = std::make_unique<QWebEngineView>();
        browser->setPage(page.get());
        browser->setContextMenuPolicy(Qt::NoContextMenu);
    }

    std::shared_ptr<StoreWait> storeWait; // made before the link, which posts through it
    CredentialStore tokens;
    Settings properties;
    std::string currentIp;
    std::shared_ptr<void> pendingReceipt;
    RemoteLink link;
    Pairing pairing;
    MixerFiles mixerFiles;
#if defined(TOLVA_MIDI)
    Midi midi; // control surfaces: "midiState", "midiOpen", "midiSend" and the event "midi"
#endif
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<ResourceSchemeHandler> schemeHandler;
    std::unique_ptr<OwnSchemeOnly> interceptor;
    std::unique_ptr<HostChannel> channelObject;
    std::unique_ptr<QWebChannel> channel;
    std::unique_ptr<OwnPage> page;
    std::unique_ptr<QWebEngineView> browser;
#ifdef TOLVA_OSC
    std::unique_ptr<osc::Server> oscServer; // stopped first: nothing it posts finds a page after this
#endif
};

class TolvaRemoteApplication
{
public:
    class MainWindow : public QWidget
    {
    public:
        explicit MainWindow(const QString& title)
        {
            setWindowTitle(title);
            QPalette p = palette();
            p.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x31));
            setPalette(p);
            setAutoFillBackground(true);

            content = new MainComponent;
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(content);
            setMinimumSize(placement::smallestWidth, placement::smallestHeight);
            setMaximumSize(placement::largestWidth, placement::largestHeight);
            keeper = new WindowKeeper(*this, content->settings());
            keeper->show();
        }

        // Brings the window to the front with the keyboard focus, from wherever it was.
        void bringToFront()
        {
            if (isMinimized())
                setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            // The window system takes a focus request only with a time newer than its last focus
            // change; the first request makes the toolkit hear the server's present time, the
            // second one carries it.
            activateWindow();
            QTimer::singleShot(100, this, [this] { activateWindow(); });
        }

    protected:
        void closeEvent(QCloseEvent* event) override
        {
            keeper->flush();
            event->accept();
            TolvaRemoteApplication::getInstance()->systemRequestedQuit();
        }

    private:
        MainComponent* content = nullptr; // owned by the window
        WindowKeeper* keeper = nullptr;   // owned by the window
    };

    TolvaRemoteApplication() { instance = this; }
    ~TolvaRemoteApplication() { instance = nullptr; }

    static TolvaRemoteApplication* getInstance() { return instance; }
    static QString getApplicationName() { return QStringLiteral("Tolva Remote"); }
    static QString getApplicationVersion() { return QString::fromLatin1(pairing::version); }
    static bool moreThanOneInstanceAllowed() { return false; }

    void initialise() { mainWindow = std::make_unique<MainWindow>(getApplicationName()); }
    // A second start asked this one to show itself.
    void anotherInstanceStarted()
    {
        if (mainWindow)
            mainWindow->bringToFront();
    }
    void shutdown() { mainWindow.reset(); }
    void systemRequestedQuit() { QCoreApplication::quit(); }

private:
    static inline TolvaRemoteApplication* instance = nullptr;
    std::unique_ptr<MainWindow> mainWindow;
};

int main(int argc, char** argv)
{
    // Chromium refuses to run as root with its sandbox; everyone else keeps it.
    if (tolva::runsAsSuperuser())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    else
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");

    // One instance at a time: a second start raises the running window and leaves, without one.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    SingleInstance instance(runtime);
    if (!TolvaRemoteApplication::moreThanOneInstanceAllowed() && !instance.claim())
    {
        QCoreApplication asking(argc, argv);
        instance.askRunningToRaise();
        return 0;
    }

    // The program writes no log: the web engine's start-up report stays quiet too.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\nqt.webenginecontext.debug=false"));

    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);

    QCoreApplication::setApplicationName(TolvaRemoteApplication::getApplicationName());
    QCoreApplication::setApplicationVersion(TolvaRemoteApplication::getApplicationVersion());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The menu entry's name: Wayland shells match the window to the entry (and its icon) by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("id.tolva.remote"));
    QApplication qtApp(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("id.tolva.remote")));

    TolvaRemoteApplication app;
    quitOnSignals([&app] { app.systemRequestedQuit(); });
    app.initialise();
    instance.listen([&app] { app.anotherInstanceStarted(); });
    const int result = QApplication::exec();
    app.shutdown();
    return result;
}

#include "Main.moc"
