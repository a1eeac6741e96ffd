// A card or PIX payment taken outside the program (on a standalone terminal) and typed in by the
// operator: the fields' checks and the record it leaves, a card movement or a PIX movement written
// exactly as an integrated charge writes it, with the sale's payment line marked as paid in advance
// by it.
//
// Invariants:
// - The checks run in the panel's order and the first failing field is named with its message;
//   nothing is written for data that fails them.
// - The movement and the mark on the payment line commit together or not at all.
// - Classifications 7 and 17 write a PIX movement, every other a card movement; the panel shown
//   follows the same rule (the PIX one for 7 and 17), so what is typed is what is written.
// - Every value reaches SQL bound.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "sale/contexto_venda.h"

namespace kv::payment {

// What the operator typed (card panel, and the PIX panel's own fields).
struct TDadosCobrancaManual {
  QString Descricao;
  QString Parcelas = QStringLiteral("1");
  QString Nsu;
  QString Rede;
  QString Bandeira;
  QString CnpjCredenciadora;
  QString DescricaoPix;
  QString CodigoTransacaoPix;  // the PIX end-to-end id
  QString CnpjCredenciadoraPix;
};

enum class TCampoCobrancaManual {
  Descricao, Parcelas, Nsu, Rede, Bandeira, CnpjCredenciadora, DescricaoPix, CodigoTransacaoPix, CnpjCredenciadoraPix
};

struct TRecusaCobrancaManual {
  QString Mensagem;
  TCampoCobrancaManual Campo;
};

// The PIX panel is the one shown.
// Fault mended: with the PIX panel for 7 and 77, a PIX-service line (17) would be asked for card data and
// recorded as a PIX movement with no end-to-end id, and a 77 line recorded as a card movement from card
// fields never shown; the panel follows the movement written (7 and 17). For 17 the panel asks no
// description: the movement takes the charge's own.
inline bool PainelPix(int classificacao) { return classificacao == 7 || classificacao == 17; }
// The movement written is a PIX one.
inline bool MovimentoPix(int classificacao) { return classificacao == 7 || classificacao == 17; }

std::optional<TRecusaCobrancaManual> ValidarDadosCobrancaManual(int classificacao, const TDadosCobrancaManual& d);

// The card brands offered, in the list's order.
const QStringList& BandeirasCartao();

// The card networks offered, each {"label": name, "value": acquirer CNPJ}, in the list's order; the
// program's composition sets it from the fiscal module's list of card networks.
std::function<nlohmann::ordered_json()>& RedesCartao();

// The acquirer's CNPJ a manual PIX movement takes when none was typed: the installation's PIX
// service CNPJ, the same one the NFC-e's PIX payments name. The program's composition sets it from
// the configuration; unset or empty, the movement names no acquirer.
std::function<QString()>& CnpjCredenciadoraPixPadrao();

// The charge the overlay was opened for.
struct TCobrancaManual {
  QString FinanceiroContaIdpk;
  QString Origem = QStringLiteral("venda");  // "venda", or a receivable
  QString OrigemIdpk;
  QString FormaPgtoIdpk;
  QString VendaFormaPgtoIdpk;
  QString IdCobrancaPosMaquininha;  // the card-machine charge document, when it opened the overlay
  QString DescricaoCobranca;
  QString BancoPosIdpk;             // the configured card machine
  int Classificacao = 0;
  double Valor = 0;
};

struct TCobrancaGravada {
  QString Idpk;  // the new movement's (local, negative) id
  QString Tipo;  // "cartao" or "pix"
};

// Writes the movement and marks the sale's payment line, in one transaction; throws when it fails
// (nothing is left written then).
TCobrancaGravada InserirDadosCobranca(sale::ContextoVenda& ctx, const TCobrancaManual& c, const TDadosCobrancaManual& d);

}  // namespace kv::payment
