// The process-wide parts of the program on a sandbox, for suites that run the data module and the
// synchronisation engine against one: a fresh database opened by the data module, every server
// address and the internet probe of the API client on the sandbox, and the process engine. The
// suite's sandbox lives from AbrirSandboxPrograma to FecharSandboxPrograma.
#pragma once

#include "core/dm.h"
#include "core/resource_thread.h"
#include "support/db_template.h"
#include "sync/api_config.h"
#include "sync/sandbox_fixture.h"
#include "sync/sincronizacao_global.h"

namespace kv::test {

// Every server address and the internet probe of the API client on the sandbox.
inline void ApontarApiParaSandbox(const SandboxProcess& sandbox) {
  auto ep = kv::sync::GetApiEndpoints();
  ep.overrideUrl = sandbox.BaseUrl();
  ep.probeUrl = sandbox.BaseUrl() + "/api/v1/Interno/Test";
  kv::sync::SetApiEndpoints(ep);
}

// A fresh database, a sandbox with the API on it and, with `engine`, the process engine ("P").
inline SandboxProcess* AbrirSandboxPrograma(bool engine = true) {
  OpenFreshDatabase(kv::core::DM());
  auto* sandbox = new SandboxProcess();
  ApontarApiParaSandbox(*sandbox);
  if (engine) kv::sync::CriarSincronizacao("P");
  return sandbox;
}

// Waits for the workers, then releases the engine, the database and the sandbox.
inline void FecharSandboxPrograma(SandboxProcess*& sandbox) {
  kv::core::TMyThread::Aguardar(10000);
  kv::sync::LiberarSincronizacao();
  kv::core::DM().DataModuleDestroy();
  delete sandbox;
  sandbox = nullptr;
}

}  // namespace kv::test
