// Background downloads nobody waits for (product photos, logos, banners, the user's picture).
//
// Invariants:
// - Like TMyThread::Anonymous: the work runs on a worker, then the completion on the main thread; the
//   caller is never blocked, and the call is counted by TMyThread::Aguardar and EmAndamento.
// - The workers are a pool of their own, apart from the program's: a picture host that accepts and
//   never answers holds only these, and a sale, an NFC-e, a charge or a synchronisation never waits
//   behind them.
#pragma once

#include "core/resource_thread.h"

namespace kv::core {

void BaixarEmSegundoPlano(TProc work, TProc onTerminated = {});

// TMyThread::Aguardar without the background downloads: what a close waits for. A picture host that
// never answers would otherwise hold the close for a minute per picture; the downloads' completions
// only fill the picture cache and guard the screens they paint.
bool AguardarSemDownloads(int timeoutMs);

}  // namespace kv::core
