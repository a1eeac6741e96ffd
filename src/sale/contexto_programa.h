// The sale domain's context over the program's own data module: the read connection, the write
// connection and its write transaction of DM(), exceptions logged through DM().RegistrarExcecao,
// and toasts handed to whatever the shell installs. The shell fills the session when a user logs in
// and the settings lookup when a company is opened.
#pragma once

#include <functional>

#include "sale/contexto_venda.h"

namespace kv::sale {

class NotificadorPrograma : public INotificador {
 public:
  using Toast = std::function<void(const QString&, const QString&, const QString&, int)>;
  void ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao, int segundos) override;
  void RegistrarExcecao(const std::exception& e, const QString& funcao, const QString& unidade) override;
  Toast MostrarAviso;  // set by the shell
};

// The process-wide context (created on first use, over DM()).
ContextoVenda& ContextoPrograma();
// The process-wide current sale and cash register, over the process-wide context.
class TVenda;
class TCaixa;
TVenda& VendaDoPrograma();
TCaixa& CaixaDoPrograma();
NotificadorPrograma& NotificadorDoPrograma();

}  // namespace kv::sale
