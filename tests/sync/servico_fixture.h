// The process-wide synchronisation service against the sandbox: the process engine pointed at the
// sandbox, the operator signed in on the device with company 1 open, and every hook of the service
// recorded (overlay texts, toasts, routes, questions, the synchronisation block, the steps run).
#pragma once

#include <QDateTime>

#include <mutex>
#include <string>
#include <vector>

#include "sync/engine_fixture.h"

namespace kv::test {

class ServicoTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The operator's device sign-in row (company 1 open) with the given stored password.
  void Assinar(const std::string& senha = kSenhaOperador);
  // config.data_ultima_sincronizacao of a company (invalid when null or no row).
  QDateTime Marca(int empresa);
  void DefinirMarca(int empresa, const QDateTime& marca);
  // The sandbox's clock now.
  QDateTime RelogioServidor();

  // What the hooks were told (guarded: hooks run on workers too).
  std::mutex mu;
  std::vector<std::string> passos, aguardando, toastsServico, rotas, perguntas;
  std::vector<std::pair<QDateTime, bool>> marcas;
  std::vector<bool> statusPendencias, statusFalhas, errosEnvio, indicador;
  std::string vendaAberta;

  std::vector<std::string> Passos() {
    std::lock_guard l(mu);
    return passos;
  }
};

}  // namespace kv::test
