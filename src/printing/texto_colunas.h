// The fixed-column receipt text: label/value lines, indented word wrap, sold-item rows and the
// column headers and item lines of every receipt and report, for the 64-column line of the
// condensed font.
//
// Invariants:
// - Widths count characters, never UTF-8 bytes; tags handed in as TagInicio/TagFim are not counted,
//   tags written inside a label are.
// - A column never cuts its value except the one wrapped column of each item line, whose pieces
//   continue on the following lines under that column.
// - No builder loops on any input: a label of 63 characters or more still ends.
// - The builders keep no state and raise nothing.
#pragma once

#include <string>
#include <vector>

namespace kv::printing {

// The layout's hidden memo: one entry per printed line (UTF-8).
using TMemo = std::vector<std::string>;

namespace colunas {

void AlinharTextoEsquerdaDireita(const std::string& Esquerda, const std::string& Direita, const std::string& TagInicio,
                                 const std::string& TagFim, TMemo& Memo);
std::string GerarTextoAlinhadoEsquerdaDireita(const std::string& Esquerda, const std::string& Direita,
                                              const std::string& TagInicio = {}, const std::string& TagFim = {});
std::string AplicarEspacoEsquerda(const std::string& Texto, int EspacosEsquerda);
std::string GerarLinhaItemVenda(const std::string& Codigo, const std::string& Descricao, const std::string& Quantidade,
                                const std::string& Unidade, const std::string& ValorUnitario,
                                const std::string& ValorTotal);

std::string CriarCabecalhoComposicaoSaldo();
std::string CriarCabecalhoContasComprovRecebimentoConta();
std::string CriarCabecalhoFormasPgtoFechamentoCaixa();
std::string CriarCabecalhoItensDevolucao();
std::string CriarCabecalhoItensGerencial();
std::string CriarCabecalhoItensVenda();
std::string CriarCabecalhoLancamentosFechamentoCaixa();
std::string CriarCabecalhoParcelasComprovCrediario();
std::string CriarCabecalhoSemImpactoSaldo();

void LinhaItemComposicaoSaldo(const std::string& Movimento, const std::string& Entradas, const std::string& Saidas,
                              const std::string& Liquidos, TMemo& Memo, const std::string& TagInicio,
                              const std::string& TagFim);
void LinhaItemContas(const std::string& descricao, const std::string& dataVencimento, const std::string& valorOriginal,
                     const std::string& valorRecebido, const std::string& valorAtualizado, TMemo& Memo);
void LinhaItemDevolucao(const std::string& Codigo, const std::string& Descricao, const std::string& Quantidade,
                        const std::string& ValorUnitario, const std::string& ValorTotal, TMemo& Memo);
void LinhaItemFormaPgtoFechamentoCaixa(const std::string& FormaPgto, const std::string& ValorInformado,
                                       const std::string& ValorCalculado, const std::string& ValorDiferenca,
                                       TMemo& Memo, const std::string& TagInicio, const std::string& TagFim);
void LinhaItemGerencial(const std::string& NumeroVenda, const std::string& DataHora, const std::string& Cliente,
                        const std::string& Valor, bool Cancelado, TMemo& Memo);
void LinhaItemLancamentosFechamentoCaixa(const std::string& Hora, const std::string& Descricao,
                                         const std::string& Valor, TMemo& Memo, const std::string& TagInicio,
                                         const std::string& TagFim);
void LinhaItemParcela(const std::string& Parcela, const std::string& Vencimento, const std::string& Valor,
                      TMemo& Memo);
void LinhaItemSemImpactoSaldo(const std::string& FormaPgto, const std::string& Vendas,
                              const std::string& Recebimentos, const std::string& Estornos,
                              const std::string& Liquido, TMemo& Memo, const std::string& TagInicio,
                              const std::string& TagFim);
void LinhaItemVenda(const std::string& Codigo, const std::string& Descricao, const std::string& Quantidade,
                    const std::string& Unidade, const std::string& ValorUnitario, const std::string& ValorTotal,
                    TMemo& Memo);

// Text cut into runs of `largura` characters (tags count), each run one memo line; the first run
// carries `prefixo` in front (counted too). Nothing is added for an empty text without prefix.
void CortarEmLinhas(const std::string& texto, TMemo& Memo, int largura = 64);
// The memo's lines joined by CR LF.
std::string JuntarMemo(const TMemo& Memo);

}  // namespace colunas
}  // namespace kv::printing
