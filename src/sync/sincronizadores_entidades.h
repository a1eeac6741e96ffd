// The entity synchronisers the engine holds besides its own (login, server services, changed tables,
// deletions, error upload): master data (products, customers, payment forms, fiscal rules, ...) and
// transactions (sales, cash, NFC-e, receivables, ...). Each is a synchroniser base with its own
// downloads and uploads, in its own file pair.
//
// Invariant: every class here is constructed by the engine with the base constructor and receives
// the engine's token, company id, re-authentication and shared last answer like every other.
#pragma once

#include "sync/sincronizacao_pai.h"
#include "sync/sincronizacao_cliente.h"
#include "sync/sincronizacao_empresa.h"
#include "sync/sincronizacao_personalizacao.h"
#include "sync/sincronizacao_sistema_integrado.h"
#include "sync/sincronizacao_categoria.h"
#include "sync/sincronizacao_cidade.h"
#include "sync/sincronizacao_condicao_pgto.h"
#include "sync/sincronizacao_financeiro_banco.h"
#include "sync/sincronizacao_financeiro_banco_pos.h"
#include "sync/sincronizacao_financeiro_categoria.h"
#include "sync/sincronizacao_financeiro_conta.h"
#include "sync/sincronizacao_ibpt.h"
#include "sync/sincronizacao_fiscal_tabela_preco.h"
#include "sync/sincronizacao_forma_pgto.h"
#include "sync/sincronizacao_nota_fiscal_regra_preenchimento.h"
#include "sync/sincronizacao_regra_fiscal.h"
#include "sync/sincronizacao_sequencia_fiscal.h"
#include "sync/sincronizacao_tabela_preco.h"
#include "sync/sincronizacao_usuario_empresa.h"
#include "sync/sincronizacao_usuario_tipo_permissao.h"
#include "sync/sincronizacao_vendedores.h"
#include "sync/sincronizacao_produto.h"
#include "sync/sincronizacao_produto_adicionais.h"
#include "sync/sincronizacao_produto_anp.h"
#include "sync/sincronizacao_produto_estoque.h"
#include "sync/sincronizacao_produto_ncm.h"
#include "sync/sincronizacao_produto_origem.h"
#include "sync/sincronizacao_produto_pacote_barra.h"
#include "sync/sincronizacao_produto_unidade.h"
#include "sync/sincronizacao_caixa.h"
#include "sync/sincronizacao_financeiro_conta_lancamento.h"
#include "sync/sincronizacao_devolucao.h"
#include "sync/sincronizacao_financeiro_movimento.h"
#include "sync/sincronizacao_cobrancas.h"
#include "sync/sincronizacao_nfce.h"
#include "sync/sincronizacao_vale_credito.h"
#include "sync/sincronizacao_pdv.h"
#include "sync/sincronizacao_venda.h"

