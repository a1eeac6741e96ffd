// What a start finds of the integrated charges a stop left in the middle: payment lines of open
// sales linked to a PIX charge of the server's PIX service that was never recorded, and the card
// machine's open charge documents kept on the device. Each is asked of its peer once before the
// counter opens: a paid one is recorded now (the movement and the line's mark, as the charge's
// screen would have done), an open one stays linked (charging the line again shows it), and an
// expired or cancelled PIX charge loses its link (charging the line again makes a new one).
//
// Invariants:
// - A charge is recorded at most once: the PIX screen's writer upserts by the server's id, and a line
//   already marked paid is not asked for again; the card machine's document file goes only once the
//   movement is committed.
// - No answer from a peer changes nothing; the next start (or the charge screen) asks again.
// - Runs on a worker: every call to a peer is network work.
#pragma once

#include <QString>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::payment {

class IServicoPix;
class TTrocaPos;

struct TAcertoCobrancas {
  std::vector<QString> VendasPagas;  // sales (their current ids) of the charges found paid and recorded now
  int Abertas = 0;                   // charges still open (or unanswered), left linked to their lines
  int Encerradas = 0;                // PIX charges expired or cancelled, unlinked
  // Sales whose PIX charge the server holds open with no code to pay it (a stop between making the
  // charge and refusing it): the customer can never pay that charge.
  std::vector<QString> VendasSemCodigo;
};

// `pix` and `pos` may be null (that kind is not asked for); `bancoPosIdpk` and `contaPosIdpk` are the
// configured card machine and its account.
TAcertoCobrancas AcertarCobrancasInicio(sale::ContextoVenda& ctx, IServicoPix* pix, TTrocaPos* pos,
                                        const QString& bancoPosIdpk = {}, const QString& contaPosIdpk = {});

}  // namespace kv::payment
