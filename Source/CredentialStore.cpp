/*
 * Turns QtKeychain's signal-driven jobs into plain calls that return a result. Read, write and
 * remove each hand a job type and a small setup step to one shared template, which posts the job
 * to the keys thread and collects its outcome through a promise and future. The public methods
 * then reduce the QtKeychain error to a status or a bool, while the finer reason stays in the
 * worker until the next call replaces it.
 */
#include "CredentialStore.h"

#include <chrono>
#include <future>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

namespace
{
struct Answer
{
    // Starts as a failure, so the empty answer returned after a timeout can't pass for success or
    // for a missing entry.
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};


// QtKeychain queues every job of the process through one executor that belongs to the thread of
// the first job, so all stores share one thread for the life of the process. It is stopped when
// the application object goes away.
QThread* keysThread()
{
    // The static's initialiser runs once, even with several callers at once. The exit routine
    // needs no capture, since it reads the static only later, when the application object is
    // destroyed.
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("tolva-keys"));
        t->start();
        qAddPostRoutine([] {
            thread->quit();
            thread->wait(2000);
        });
        return t;
    }();
    return thread;
}
} // namespace

struct CredentialStore::Worker
{
    QString service;
    int waitMs;
    Waiter waiter;
    Problem problem = Problem::none;
    QObject* context = nullptr; // lives on the keys thread; jobs are created and finish there

    Worker(std::string serviceName, int wait) : service(QString::fromStdString(serviceName)), waitMs(wait)
    {
        context = new QObject;
        context->moveToThread(keysThread());
    }

    ~Worker()
    {
        // Deletion is queued because the object belongs to the keys thread. Calls posted to it
        // earlier are delivered first, and jobs already running aren't its children, so they
        // finish on their own.
        QMetaObject::invokeMethod(context, &QObject::deleteLater, Qt::QueuedConnection);
    }

    // Runs one job on the store's thread and waits at most waitMs for its answer.
    template <typename Job, typename Setup>
    Answer run(const std::string& key, Setup setup)
    {
        auto done = std::make_shared<std::promise<Answer>>();
        std::future<Answer> answer = done->get_future();
        // The posted lambda holds copies and shares the promise, touching nothing of the worker or
        // the caller's stack: it may run after the wait has ended. A write reported as unanswered
        // can therefore still reach the store.
        const QString k = QString::fromStdString(key);
        const QString svc = service;
        const bool posted = QMetaObject::invokeMethod(
            context,
            [k, svc, setup, done] {
                auto* job = new Job(svc);
                job->setAutoDelete(true);
                job->setInsecureFallback(false); // never a plain-text file in the store's place
                job->setKey(k);
                setup(*job);
                QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job* finished) {
                    Answer a;
                    a.error = finished->error();
                    // Only the read job has text to fetch, so this branch must not be compiled for
                    // the other job types.
                    if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
                        if (a.error == QKeychain::NoError)
                            a.text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
                    done->set_value(std::move(a));
                });
                job->start();
            },
            Qt::QueuedConnection);
        const auto limit = std::chrono::milliseconds(waitMs);
        if (posted && waiter)
            waiter([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limit);
        // A waiter has already used up the limit, so only a zero-length check remains; without
        // one, this line does the blocking, 5000 ms by default.
        if (!posted || answer.wait_for(waiter ? std::chrono::milliseconds(0) : limit) != std::future_status::ready)
        {
            problem = Problem::noAnswer;
            return {};
        }
        Answer a = answer.get();
        problem = problemOf(a.error);
        return a;
    }

    static Problem problemOf(QKeychain::Error error)
    {
        switch (error)
        {
            // A missing entry is still a proper answer from the store, so it counts as no problem.
            case QKeychain::NoError:
            case QKeychain::EntryNotFound:
                return Problem::none;
            case QKeychain::NoBackendAvailable:
            case QKeychain::NotImplemented:
                return Problem::noStore;
            default:
                return Problem::refused;
        }
    }
};

CredentialStore::CredentialStore(std::string service, int waitMs)
    : worker(std::make_unique<Worker>(std::move(service), waitMs))
{
}

CredentialStore::~CredentialStore() = default;

void CredentialStore::setWaiter(Waiter waiter, int waitMs)
{
    worker->waiter = std::move(waiter);
    worker->waitMs = waitMs;
}

CredentialStore::Problem CredentialStore::lastProblem() const
{
    return worker->problem;
}

CredentialStore::Item CredentialStore::read(const std::string& key)
{
    const Answer a = worker->run<QKeychain::ReadPasswordJob>(key, [](QKeychain::ReadPasswordJob&) {});
    if (a.error == QKeychain::NoError)
        return {Status::found, a.text.toStdString()};
    if (a.error == QKeychain::EntryNotFound)
        return {Status::notFound, {}};
    return {};
}

bool CredentialStore::write(const std::string& key, const std::string& value)
{
    const QString text = QString::fromStdString(value);
    // The text is captured by value because the setup step runs later, on the keys thread.
    const Answer a = worker->run<QKeychain::WritePasswordJob>(
        key, [text](QKeychain::WritePasswordJob& job) { job.setTextData(text); });
    return a.error == QKeychain::NoError;
}

bool CredentialStore::remove(const std::string& key)
{
    const Answer a = worker->run<QKeychain::DeletePasswordJob>(key, [](QKeychain::DeletePasswordJob&) {});
    return a.error == QKeychain::NoError || a.error == QKeychain::EntryNotFound;
}
