#pragma once

#include "domain/ports/file_drops.h"
#include "engine/method_channel.h"

namespace vt {

class BinaryMessenger;

// File drags over the main window, heard on the runner's drop channel and broadcast as
// `FileDragEvent`s. Built once by the composition root; UI thread only.
class RunnerFileDrops final : public FileDrops
{
    Q_OBJECT
public:
    explicit RunnerFileDrops(BinaryMessenger *messenger, QObject *parent = nullptr);
    ~RunnerFileDrops() override;

private:
    QCoro::Task<QVariant> handle(MethodCall call);

    MethodChannel *m_channel;
};

} // namespace vt
