// The entries of one cash register as the register screen lists them (pages of 30, oldest first,
// filtered by description without regard to accents or case) and as its details panel shows one,
// with the checks that guard editing and reversing an entry.
//
// Invariants:
// - An entry shows in the "Entrada" column exactly when the register's totals count it as money
//   in (or as the opening balance), and in "Saída" exactly when they count it as money out, as a
//   positive amount: the columns of a whole register add up to the totals' figures.
// - A page holds at most the asked number of rows and the pages of one search never overlap.
// - Editing and reversing are refused for an entry of a closed or reconciled register, and a
//   reversal for an entry already reversed; a refused action writes nothing.
// - Every value reaches SQL bound; the search text is matched as a literal pattern.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "sale/classe_caixa.h"

namespace kv::cash {

constexpr int kPaginaLancamentos = 30;

struct TDadosLancamentos {
  QString Idpk;
  QDateTime DataHoraInsercao;
  QString Descricao;
  QString Observacao;
  double Valor = 0;
  int Tipo = 0;
  int Origem = 0;
  bool Pendente = false;
  QString ErroSincronizacao;
};

// A page of the register's entries after `primeiro` entries, at most `quantidade`.
std::vector<TDadosLancamentos> BuscarLancamentos(sale::ContextoVenda& ctx, const QString& caixaIdpk, int primeiro,
                                                 int quantidade, const QString& busca);

// The description a card shows: the description, and " - " + observation when there is one.
QString DescricaoCardLancamento(const TDadosLancamentos& d);

enum class TColunaLancamento { Nenhuma, Entrada, Saida };
// The column an entry's value goes to and the value shown there and in "Valor": as stored (a
// withdrawal shows its minus sign), but a return's reversal shows its absolute value.
struct TColunasLancamento {
  TColunaLancamento Coluna = TColunaLancamento::Nenhuma;
  double Valor = 0;
};
TColunasLancamento ColunaLancamento(const TDadosLancamentos& d);

// The entry details panel.
struct TDetalheLancamento {
  bool Encontrado = false;
  QString Idpk;
  QString Descricao;
  QString DataInsercao;  // "DD/MM/YYYY HH:MM:SS"
  QString Valor;         // "R$ 1.234,56"
  QString Usuario;       // fcl_usuario: the name as the server sent it (empty until then)
  bool PodeEditar = false;
  bool PodeEstornar = false;
  bool ExibirOrigem = false;      // the origin block
  bool ExibirLinhaOrigem = false; // its tag row
  QString OrigemTag, OrigemCor;
  bool AbrirOrigemHabilitado = false;
  bool ExibirAvisoOrigem = false;
  QString ChaveOrigem;  // what the origin's list searches for
  std::string RotaOrigem;
  std::string ParametroOrigem;  // "venda_numero", "nfce_numero", "contareceber_descricao"
  std::string AcaoOrigem;
  // An NFC-e origin: the days its list covers, those of the entry's register (the NFC-e's own day
  // included), since the list shows one period and the register may be of any day.
  QDate PeriodoDe, PeriodoAte;
  // A sale origin that is finished: its id, for the finished-sale screen, which can show it when
  // the sales list is not there.
  QString VendaFinalizadaIdpk;
};
TDetalheLancamento CarregarDetalheLancamento(sale::ContextoVenda& ctx, const QString& lancamentoIdpk);

// Why an entry may not be edited (or reversed) now, or nothing: only a closed register's entry is
// refused, naming the register ("...reabrir o caixa número 000042..."); an open or reconciled one's
// passes.
std::optional<QString> RecusaAlteracaoLancamento(sale::ContextoVenda& ctx, const QString& lancamentoIdpk,
                                                  bool estorno);

// Clears an entry's synchronisation error and marks it to be sent again.
void LimparErroLancamento(sale::ContextoVenda& ctx, const QString& lancamentoIdpk);

}  // namespace kv::cash
