// One sale as the sale view shows it: its header, general data and totals, its own NFC-e with the
// NFC-e's state, the synchronisation errors of both, its payment lines; and the two writes the view
// makes: "Limpar erro" (the sale, and its NFC-e, queued again) and the sale marked sent once the
// server confirmed its NFC-e.
//
// Invariants:
// - The NFC-e shown is the sale's own (nof_origem 1), found by the sale's id or by its key; an
//   empty key matches nothing. The authorised one comes first when there are several.
// - A sale is marked sent (sincronizacao 0) only when it holds a server id (a positive ven_idpk);
//   a sale the server has not seen stays queued.
// - Each write runs in one transaction and changes nothing when it fails.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::backoffice {

struct TNfceVisualizacao {
  QString Idpk, Chave, NumeroSerie, Emissao, Serie, Numero;
  int Status = 0;
  QString TagTexto, TagCor;       // the state's tag
  QString BotaoRejeicao;          // "Mostrar erro" / "Mostrar rejeição"; empty: hidden
  QString Erro;                   // nof_erro
  QString ErroSincronizacao;
  double TotalNota = 0;
};

struct TVisualizacaoVenda {
  bool Existe = false;
  QString VendaIdpk, Titulo, Valor, CorLinha;
  QString ErroTexto;              // "Venda: ..." and "NFC-e: ..." lines; empty: the box is hidden
  bool MostrarAtualizarNfce = false;
  bool MostrarLimparErro = true;
  QString Cliente, Documento, TabelaPreco, Vendedor, DataGeracao, DataVenda;
  bool ClienteCadastrado = false;
  QString Frete, Seguro, OutrasDespesas, TotalProdutos, Total, Desconto, QuantidadeItens;
  bool TemNfce = false;
  TNfceVisualizacao Nfce;
};

TVisualizacaoVenda CarregarVisualizacaoVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk);

// True when the NFC-e's synchronisation error says another NFC-e has its number and series
// (the words "NFCe", with or without accents and in any case).
bool ErroNfceDuplicada(const QString& erro);

struct TPagamentoVisualizacao {
  QString Idpk, Descricao, CartaoIdpk, PixIdpk;
  int Classificacao = 0, Parcelas = 0;
  double Valor = 0;
};
std::vector<TPagamentoVisualizacao> PagamentosVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk);

// The NFC-e row as it stands now (id, series, number and total), nothing when there is none; the NFC-e
// update reads it on its worker, so a row changed since the view loaded is asked about as it is.
std::optional<TNfceVisualizacao> LerNfceVisualizacao(sale::ContextoVenda& ctx, const QString& nfceIdpk);

// Clears the synchronisation errors of the sale and of its NFC-e and queues both for upload.
void LimparErroVenda(sale::ContextoVenda& ctx, const QString& vendaIdpk, const QString& nfceIdpk);
// After the server confirmed the sale's NFC-e: its error cleared and, when it has a server id, marked
// sent. Returns whether it was marked sent.
bool MarcarVendaNfceConfirmada(sale::ContextoVenda& ctx, const QString& vendaIdpk);

// Quantities as the item rows show them: "2", "1,5".
QString FormatarQuantidadeItem(double q);

}  // namespace kv::backoffice
