// What a start finds left half-done by a program stopped at the wrong moment, dealt with before the
// counter opens: sales whose NFC-e the authority authorised (stored by the program, or found so by the
// start's query of a note sent without a stored answer, see fiscal/nfce/consulta_inicio.h) but whose
// finishing (sale date, cash lines, stock) never committed are finished now, dated when their note was
// issued; a register of the
// operator left open with its closing withdrawal posted (an interrupted closing of older versions)
// is reported, never closed.
//
// Invariants:
// - Completing is idempotent: a sale is completed through TVenda::FinalizarVenda, which posts cash
//   lines and takes stock only for a sale without its finishing date; a second run finds nothing.
// - A sale that cannot be completed now (no open register where the register is controlled) stays
//   as it is, is named in the notice, and is tried again at the next start or check.
// - Uploads leave such sales out until they are complete (see the PDV synchroniser).
// - A sale the customer already paid in part through an integrated charge (a card movement
//   "Recebido"/"Confirmado" or a PIX movement "Liquidado" marking one of its lines) or with a credit
//   voucher (an active line naming the voucher), and that was not
//   finished when the program stopped goes back in front of the cashier, named in the notice; it is
//   never left to wait silently as an order.
// - So does a sale whose integrated charge (a PIX QR code or a card-machine charge) was still waiting
//   when the program stopped: the customer may pay it at any moment, so the sale comes back marked as
//   waiting and its charge is asked for until it ends (see the start's charge follow-up).
// - So does a sale its NFC-e issue marked finished whose note was not authorised (never sent,
//   refused, or sent without an answer the start's query did not settle): finishing never ran (no
//   date, cash lines or stock), so it is open again ('Pendente') with its items and payments, first
//   in front of the cashier, who issues the note again or finishes without it. A note in doubt is
//   asked about again before any new send. The sale published as open by this run (its issue still
//   on screen) is left alone.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::sale {

class TCaixa;

// The first words the NFC-e send writes on a note it sent without an answer (status 2 then), until
// the authority is asked about it (the fiscal module's text begins with them, checked where it is sent).
inline constexpr const char* kMarcaEnvioSemResposta = "Envio sem resposta da receita";
// A note sent without the authority's answer: 'Incorreta' (2) with that mark first in its error.
inline bool NotaSemResposta(int status, const QString& erro) {
  return status == 2 && erro.startsWith(QLatin1String(kMarcaEnvioSemResposta));
}

// Where the NFC-e issue of a sale put back stopped (none for a sale put back for its charge).
enum class TNfceInterrompida { Nenhuma, NaoAutorizada, SemResposta };

struct TVendaRetomar {
  QString Idpk;
  QString Numero;  // as the cashier knows it ("-3" until the server numbers it)
  bool CobrancaAguardando = false;  // its charge was still waiting, not paid, when it was found
  bool CobrancaSemCodigo = false;   // that waiting charge has no code to pay it: it can never be paid
  // Its NFC-e issue stopped with no authorisation: never sent or refused (NaoAutorizada), or sent
  // without an answer that the start's query did not settle (SemResposta).
  TNfceInterrompida Nfce = TNfceInterrompida::Nenhuma;
};

struct TPendenciasInicio {
  std::vector<QString> Concluidas;  // numbers of the sales finished now
  std::vector<QString> Pendentes;   // numbers of those that could not be finished now
  std::optional<QString> AvisoCaixa;  // the half-closed register's notice
  std::vector<TVendaRetomar> Retomar;  // paid in part, not finished: the first goes back to the counter
  bool Vazia() const { return Concluidas.empty() && Pendentes.empty() && !AvisoCaixa && Retomar.empty(); }
};

// Of `candidatas` (sale ids: the sale open at the counter when the program stopped, and the sales of
// the charges settled at this start), those of the open company still open ('Pendente') with a line
// paid by an integrated charge or by a credit voucher, in the order given, each once.
std::vector<TVendaRetomar> VendasComCobrancaPaga(ContextoVenda& ctx, const std::vector<QString>& candidatas);

// Open ('Pendente') sales of the open company with an active line whose integrated charge still
// waits: linked to a PIX charge not marked paid, or one of `linhasPos` (the lines of the card
// machine's charge documents still kept open), oldest first, each once.
std::vector<QString> VendasComCobrancaAguardando(ContextoVenda& ctx, const std::vector<QString>& linhasPos = {});

// Of `candidatas`, those still open in the open company (for the sales of `VendasComCobrancaAguardando`).
std::vector<TVendaRetomar> VendasAbertas(ContextoVenda& ctx, const std::vector<QString>& candidatas);

// Sales of the open company marked finished by their NFC-e issue, with that NFC-e authorised, and
// without their finishing date: (id, number) pairs, oldest first.
std::vector<std::pair<QString, QString>> VendasNfceIncompletas(ContextoVenda& ctx);

// Sales of the open company marked finished by their NFC-e issue, without their finishing date and
// with no authorised note, other than the sale this run has open: each is made open again
// ('Pendente', an order as a sale in progress is) and returned, oldest first, marked with where
// its issue stopped.
std::vector<TVendaRetomar> ReabrirVendasNfceNaoAutorizada(ContextoVenda& ctx);

// Finishes each of those sales once, looks for the operator's half-closed register and for the paid
// sales of `candidatas` to put back in front of the cashier; the sales of `aguardando` (a charge still
// waiting) go back too, after the paid ones, unless the sale open at the counter (the first candidate)
// is one of them: that one comes first. Those also in `semCodigo` are marked CobrancaSemCodigo. The
// sales whose NFC-e issue stopped unauthorised (ReabrirVendasNfceNaoAutorizada) go back before all.
TPendenciasInicio ConcluirPendenciasInicio(ContextoVenda& ctx, TCaixa& caixa, const std::vector<QString>& candidatas = {},
                                           const std::vector<QString>& aguardando = {},
                                           const std::vector<QString>& semCodigo = {});

// The notice of paid sales, of sales with a charge still waiting, and of sales whose NFC-e issue
// stopped unauthorised, put back in front of the cashier (the first one on the counter).
QString TextoVendasRetomadas(const std::vector<TVendaRetomar>& vendas);

// The notice of a register left half-closed (its closing withdrawal posted, the register still
// open); none for a whole register or an empty id.
std::optional<QString> AvisoFechamentoInterrompido(ContextoVenda& ctx, TCaixa& caixa, const QString& caixaIdpk);

// The operator's notice of what the start did and found; empty when there was nothing.
QString TextoPendenciasInicio(const TPendenciasInicio& p);

// The notice of a waiting charge found paid afterwards, while the program runs.
QString TextoCobrancaRecebida(const std::vector<TVendaRetomar>& vendas);

}  // namespace kv::sale
