// The sale domain's context over the program's own data module: the read connection, the write
// connection and its write transaction of DM(), exceptions logged through DM().RegistrarExcecao,
// and toasts handed to whatever the shell installs. The session is copied from the open user and
// company after each company load; settings are read from the open company's settings set.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "sale/contexto_venda.h"

namespace kv::sale {

class NotificadorPrograma : public INotificador {
 public:
  using Toast = std::function<void(const QString&, const QString&, const QString&, int)>;
  void ExibirMensagemAviso(const QString& texto, const QString& tipo, const QString& posicao, int segundos) override;
  void RegistrarExcecao(const std::exception& e, const QString& funcao, const QString& unidade) override;
  void RegistrarExcecaoComObjeto(const std::exception& e, const QString& funcao, const QString& unidade,
                                 const std::string& objetoJson) override;
  Toast MostrarAviso;  // set by the shell
};

// The process-wide context (created on first use, over DM()); its settings lookup reads the open
// company's settings set.
ContextoVenda& ContextoPrograma();
// The process-wide current sale and cash register, over the process-wide context.
class TVenda;
class TCaixa;
TVenda& VendaDoPrograma();
TCaixa& CaixaDoPrograma();
// Copies the open user and company into the context's session (after every company load).
void AtualizarSessaoPrograma();
NotificadorPrograma& NotificadorDoPrograma();
// The id of the program's open sale as any thread may read it ("" when no sale is open).
std::string VendaAbertaPublicada();
// The open sale's id and idempotency key, read together.
std::pair<std::string, std::string> VendaAbertaPublicadaComChave();
// Publishing also writes the id to the data folder ("venda_aberta"), so that the next run knows
// which sale was open at the counter when this one stopped.
void PublicarVendaAberta(const QString& vendaIdpk, const QString& chave = {});
// The sale that was open at the counter when the last run stopped ("" when none): the file as this
// run found it, before its first publication.
QString VendaAbertaAnterior();
// The paid sale the start (or the TEF start) put back for the counter to open; main thread only.
QString& VendaARetomar();
// Called when the published sale stops being the open one (finished, saved as an order, cancelled,
// or left for another): what waits for upload is no longer the same (the pending check leaves the
// open sale out). May run under the publication lock: it must only schedule work.
std::function<void()>& AoLiberarVendaAberta();

}  // namespace kv::sale
