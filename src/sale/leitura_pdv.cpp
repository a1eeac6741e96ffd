/*
 * Turns typed or scanned text into an action in two stages: LerCodigoBusca parses it with the
 * scale settings, then BuscarProdutosCatalogo looks up the resulting term.
 */
#include "sale/leitura_pdv.h"

namespace kv::sale {

LeituraPdv LerCodigoPdv(ContextoVenda& ctx, const QString& texto, double pesoLido, bool exibirPrecoZero) {
  LeituraPdv r;
  try {
    ConfigCodigoBusca cc;
    cc.ModeloCodBarrasBalanca = ctx.GetValueByProperty(QStringLiteral("modelo_codbarras_balanca"));
    if (cc.ModeloCodBarrasBalanca.isEmpty()) cc.ModeloCodBarrasBalanca = QStringLiteral("1");
    cc.TamanhoCodigoBalanca = ctx.GetValueByProperty(QStringLiteral("tamanho_codigo_balanca"));
    r.Codigo = LerCodigoBusca(texto, pesoLido, cc);
    // A text that can't be parsed skips the lookup; Acao keeps its default NaoEncontrado and
    // Codigo.Falha tells the caller why.
    if (r.Codigo.Falha) return r;

    ConfigBuscaProduto cb;
    cb.EmpresaIdpk = ctx.Sessao.EmpresaAbertaIdpk;
    cb.PacoteBarra = ctx.GetValueByProperty(QStringLiteral("sincronizar_produto_pacote_barra")).trimmed();
    if (cb.PacoteBarra.isEmpty()) cb.PacoteBarra = QStringLiteral("0");
    cb.PalavrasChave = ctx.GetValueByProperty(QStringLiteral("utilizar_busca_produtos_palavras_chave")) == QLatin1String("S");
    cb.ExibirPrecoZero = exibirPrecoZero;
    r.Busca = BuscarProdutosCatalogo(*ctx.Leitura, r.Codigo.Termo, cb);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "BuscarProdutos", "frame.venda.pdv");
    // Leaves no rows behind, so a caller can't take half a result for a hit.
    r.Busca.Linhas.clear();
    r.Acao = TAcaoLeitura::Falha;
    return r;
  }

  if (r.Busca.Linhas.empty()) return r;
  // With PacoteEncontrado set, several rows don't open the list: the first one is taken.
  if (r.Busca.Linhas.size() > 1 && !r.Busca.PacoteEncontrado) {
    r.Acao = TAcaoLeitura::AbrirLista;
    return r;
  }
  r.Produto = r.Busca.Linhas.front();
  // A label or a multiplier already gives the quantity, so a product with UsaBalanca is inserted
  // without asking for the weight.
  const bool quantidadeDada = r.Codigo.EtiquetaBalanca || r.Codigo.ComMultiplicador;
  r.Acao = (quantidadeDada || !r.Produto.UsaBalanca || !r.Produto.PacoteIdpk.isEmpty()) ? TAcaoLeitura::Inserir
                                                                                         : TAcaoLeitura::PedirPeso;
  return r;
}

}  // namespace kv::sale
