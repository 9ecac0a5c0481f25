#pragma once
// The companion as it starts: a temporary configuration with drive C:, the
// data and backup directories, the application's title and help file, and
// the start menu; modal windows are answered by a hook that records them.
#include "data_care/Unit1.h"
#include "platform/fs/drives.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <functional>
#include <memory>

namespace testing_support {

struct Companion {
    TestEnvironment env;
    DialogRecorder dialogs;
    std::unique_ptr<data_care::TForm1> form;
    // The object names of the modal windows in the order they were run.
    QStringList modalRuns;

    // withSetup false: no alias, no directories.
    explicit Companion(bool withSetup = true) : env(withSetup)
    {
        platform::Application().Reset();
        platform::Application().SetHelpFile(QStringLiteral("Bonzette_Zidavav.hlp"));
        platform::Application().SetTitle(QStringLiteral("Bonzette_Zidavav"));
        platform::fs::SetCurrentDir(QStringLiteral("C:\\"));
        form = std::make_unique<data_care::TForm1>();
        data_care::Form1 = form.get();
    }
    ~Companion()
    {
        platform::TForm::setModalHook({});
        form.reset();
        platform::TabfOneInstance::release();
        platform::Application().Reset();
        QDir::setCurrent(QDir::tempPath());
    }

    // Every modal run is recorded and handed to the handler, which must end
    // it (unless it opens a nested run that ends it).
    void onModal(std::function<void(platform::TForm*)> handler)
    {
        platform::TForm::setModalHook([this, handler](platform::TForm* f) {
            modalRuns << f->objectName();
            handler(f);
        });
    }

    QString host(const QString& relative) const { return env.driveC() + QLatin1Char('/') + relative; }
    QString backupDir() const { return host(QStringLiteral("Programme/Morwenkel Vantorik/Bonzette/Zidavav")); }
    void write(const QString& hostFile, const QByteArray& bytes) const
    {
        QFile f(hostFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
    }
    QByteArray read(const QString& hostFile) const
    {
        QFile f(hostFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace testing_support
