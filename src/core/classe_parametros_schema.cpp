// The built-in settings schema: every group and setting the program knows, with its default.
#include "core/classe_parametros.h"

namespace kv::core {

// Within a group, Merge finds entries by title and code reads them by name, so both act as keys. A
// changed title makes Merge append the setting again to trees stored under the old one, with the
// same name twice. Titles must differ between siblings but may repeat across groups, as "Modelo
// balança" does; names should be unique in the whole tree, because lookups stop at the first
// match. A changed default reaches only trees that do not have the entry yet, and a new entry
// lands at the end of its stored group.
const char* SchemaParametrosPadrao() {
  // The raw string ends only at its closing delimiter, so quotes and parentheses in titles need no
  // escaping, but the content must stay strict JSON: if it fails to parse, the constructor falls
  // back to an empty schema. Any type other than "group" counts as a setting, and the "options" of
  // a select are never searched for names. "Adquirentes" needs its empty "components" array, since
  // FindChildByTitle skips a group without one and acquirers could not be added. Defaults may be
  // text or numbers, such as "30" and 2. Settings nested deeper than three group levels below the
  // top are out of UpdateJsonValue's reach.
  return R"JSON([
 {
  "type": "group",
  "title": "Configurações",
  "subtitle": "Configurações gerais do Korvessa Local.",
  "components": [
   {
    "type": "group",
    "title": "Impressão",
    "subtitle": "Opções de impressão",
    "components": [
     {
      "type": "input",
      "title": "Tipo de impressão.",
      "subtitle": "",
      "hidden": true,
      "name": "tipo_impressao",
      "value": "1"
     },
     {
      "type": "input",
      "title": "Tipo do espaçamento entre linhas",
      "subtitle": "",
      "hidden": true,
      "name": "tipo_espacamento_entre_linhas",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Impressora.",
      "subtitle": "",
      "hidden": true,
      "name": "impressora_desktop_padrao",
      "value": ""
     },
     {
      "type": "input",
      "title": "Modelo da impressora.",
      "subtitle": "",
      "hidden": true,
      "name": "modelo_impressora",
      "value": "7"
     },
     {
      "type": "checkbox",
      "title": "Utilizar impressão em impressora secundária.",
      "subtitle": "",
      "hidden": true,
      "name": "imprimir_impressora_secundaria",
      "value": "N"
     },
     {
      "type": "input",
      "title": "Tipo de impressão da impressora secundária.",
      "subtitle": "",
      "hidden": true,
      "name": "tipo_impressao_secundaria",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Tipo do espaçamento entre linhas da impressão secundária.",
      "subtitle": "",
      "hidden": true,
      "name": "tipo_espacamento_entre_linhas_secundaria",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Impressora secundária.",
      "subtitle": "",
      "hidden": true,
      "name": "impressora_desktop_secundaria",
      "value": ""
     },
     {
      "type": "input",
      "title": "Modelo da impressora secundária.",
      "subtitle": "",
      "hidden": true,
      "name": "modelo_impressora_secundaria",
      "value": "7"
     },
     {
      "type": "checkbox",
      "title": "Imprimir comprovante de crediário na impressora secundária.",
      "subtitle": "",
      "hidden": true,
      "name": "imprimir_comprov_crediario_impressora_secundaria",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir logo da empresa.",
      "subtitle": "",
      "name": "imprimir_logo_empresa",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir segunda via do pedido.",
      "subtitle": "",
      "name": "imprimir_segunda_via_pedido",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir segunda via da venda.",
      "subtitle": "",
      "name": "imprimir_segunda_via_venda",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir segunda via do comprovante de crediário.",
      "subtitle": "",
      "name": "imprimir_segunda_via_comprovante_crediario",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir segunda via da venda junto com o comprovante de crediário.",
      "subtitle": "",
      "name": "imprimir_segunda_via_venda_crediario",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir NFC-e/Venda automática após finalizar.",
      "subtitle": "",
      "name": "imprimir_venda_aut",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir o comprovante de crediário automático ao imprimir a venda.",
      "subtitle": "",
      "name": "imprimir_comprovante_crediario_aut",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir o carnê automático ao imprimir a venda.",
      "subtitle": "",
      "name": "imprimir_carne_aut",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir comprovante da transação POS/PIX automática ao receber.",
      "subtitle": "",
      "hidden": true,
      "name": "imprimir_comprov_aut_receb",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir o comprovante da transação PIX.",
      "subtitle": "",
      "name": "imprimir_comprov_pix",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Imprimir o comprovante da transação de cartão.",
      "subtitle": "",
      "name": "imprimir_comprov_cartao",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Perguntar se deseja imprimir o comprovante da transação POS/PIX.",
      "subtitle": "",
      "hidden": true,
      "name": "pergunta_impressao_comprov",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir apenas a via do ESTABELECIMENTO do comprovante da transação POS/PIX.",
      "subtitle": "",
      "name": "imprimir_comprov_estab",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Imprimir apenas a via do CLIENTE do comprovante da transação POS/PIX.",
      "subtitle": "",
      "name": "imprimir_comprov_cliente",
      "value": "N"
     }
    ]
   },
   {
    "type": "group",
    "title": "Balança de Checkout",
    "subtitle": "Dados de comunicação com a balança de checkout.",
    "hidden": true,
    "components": [
     {
      "type": "input",
      "title": "Modelo balança",
      "subtitle": "",
      "name": "modelo_balanca_ckt",
      "value": ""
     },
     {
      "type": "input",
      "title": "Porta",
      "subtitle": "",
      "name": "porta_balanca_ckt",
      "value": "COM1"
     },
     {
      "type": "input",
      "title": "Baudrate",
      "subtitle": "",
      "name": "baudrate_balanca_ckt",
      "value": "9600"
     },
     {
      "type": "input",
      "title": "Databits",
      "subtitle": "",
      "name": "databits_balanca_ckt",
      "value": "8"
     },
     {
      "type": "input",
      "title": "Parity",
      "subtitle": "",
      "name": "parity_balanca_ckt",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Stopbits",
      "subtitle": "",
      "name": "stopbits_balanca_ckt",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Handshaking",
      "subtitle": "",
      "name": "handshaking_balanca_ckt",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Timeout",
      "subtitle": "",
      "name": "timeout_balanca_ckt",
      "value": "3"
     }
    ]
   },
   {
    "type": "group",
    "title": "Balança retaguarda",
    "subtitle": "Dados de balança retaguarda",
    "hidden": true,
    "components": [
     {
      "type": "input",
      "title": "Modelo balança",
      "subtitle": "",
      "name": "modelo_balanca_ret",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Caminho arquivo",
      "subtitle": "",
      "name": "caminho_arquivo_balanca_ret",
      "value": ""
     },
     {
      "type": "input",
      "title": "Setor dos produtos",
      "subtitle": "",
      "name": "setor_produtos",
      "value": "0"
     },
     {
      "type": "input",
      "title": "Código do setor geral",
      "subtitle": "",
      "name": "codigo_setor_geral",
      "value": "1"
     },
     {
      "type": "input",
      "title": "Tamanho do código da balança",
      "subtitle": "",
      "name": "tamanho_codigo_balanca",
      "value": "5"
     },
     {
      "type": "input",
      "title": "Modelo de código de barras da balança",
      "subtitle": "",
      "name": "modelo_codbarras_balanca",
      "value": "1"
     }
    ]
   },
   {
    "type": "group",
    "title": "Sincronização",
    "subtitle": "Opções de sincronização.",
    "components": [
     {
      "type": "checkbox",
      "title": "Sincronizar venda automáticamente após finalizar.",
      "subtitle": "",
      "name": "sincronizar_venda_automatica",
      "value": "N"
     },
     {
      "type": "select",
      "title": "Quando sincronizar a venda automaticamente:",
      "subtitle": "",
      "name": "quando_sincronizar_venda_automatica",
      "value": 0,
      "options": [
       {
        "label": "Depois de finalizar e imprimir a venda.",
        "value": 0
       },
       {
        "label": "Antes de gerar a impressão da venda.",
        "value": 1
       }
      ]
     },
     {
      "type": "input",
      "title": "Informe em minutos o intervalo de tempo que o PDV vai sincronizar automaticamente.",
      "subtitle": "",
      "hidden": true,
      "name": "intervalo_tempo_sincronizacao_automatica",
      "value": 2
     },
     {
      "type": "select",
      "title": "Sincronizar código de barras e pacotes:",
      "subtitle": "",
      "name": "sincronizar_produto_pacote_barra",
      "value": 0,
      "options": [
       {
        "label": "Sincronizar e exibir separado",
        "value": 0
       },
       {
        "label": "Sincronizar e exibir agrupado",
        "value": 1
       },
       {
        "label": "Não sincronizar",
        "value": 2
       }
      ]
     }
    ]
   },
   {
    "type": "group",
    "title": "Caixa",
    "subtitle": "Opções de caixa.",
    "components": [
     {
      "type": "checkbox",
      "title": "Controlar caixa no Korvessa Local.",
      "subtitle": "",
      "name": "controlar_caixa",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Efetuar o fechamento às cegas do caixa",
      "subtitle": "Antes de exibir os valores do caixa, sera solicitado os valores para ser preenchido manualmente, logo após será exibido os valores do sistema para conferencia de valores.",
      "name": "fechamento_cego_caixa",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Buscar o saldo anterior na abertura de um novo caixa",
      "subtitle": "Ao inciar a abertura de um caixa, o sistema vai buscar o saldo do último caixa fechado e vai preencher no saldo inicial do novo caixa.",
      "name": "buscar_saldo_anterior_caixa",
      "value": "N"
     }
    ]
   },
   {
    "type": "group",
    "title": "Venda, pedido e bonificação",
    "subtitle": "Opções e configurações para venda, pedido e bonificação",
    "components": [
     {
      "type": "checkbox",
      "title": "Obrigatório informar cliente para bonificação",
      "subtitle": "",
      "name": "obrigatorio_informar_cliente_bonificacao",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Solicitar cliente no início da venda",
      "subtitle": "",
      "name": "solicitar_cliente_inicio_venda",
      "value": "N"
     }
    ]
   },
   {
    "type": "group",
    "title": "Geral",
    "subtitle": "Configurações gerais",
    "components": [
     {
      "type": "checkbox",
      "title": "Utilizar busca de produtos por palavras-chave",
      "subtitle": "",
      "name": "utilizar_busca_produtos_palavras_chave",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Abrir a gaveta ao realizar a abertura de caixa",
      "subtitle": "",
      "name": "abrir_gaveta_abertura_fechamento_caixa",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Abrir a gaveta ao realizar o fechamento de caixa",
      "subtitle": "",
      "name": "abrir_gaveta_sangria_suprimento_caixa",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Abrir a gaveta ao selecionar o pagamento no dinheiro",
      "subtitle": "",
      "name": "abrir_gaveta_pagamento_dinheiro",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Abrir a gaveta ao finalizar uma venda ou pedido ou NFC-e",
      "subtitle": "",
      "name": "abrir_gaveta_venda_finalizada",
      "value": "N"
     }
    ]
   },
   {
    "type": "group",
    "title": "Fiscal",
    "subtitle": "Configurações fiscais",
    "components": [
     {
      "type": "input",
      "title": "Tempo limite de comunicação com a SEFAZ",
      "subtitle": "Tempo máximo de espera pela SEFAZ durante o envio da NFC-e, em segundos.",
      "name": "timeout_sefaz",
      "value": "30"
     }
    ]
   },
   {
    "type": "group",
    "title": "Formas de pagamento",
    "subtitle": "Configurações das formas de pagamento",
    "components": [
     {
      "type": "checkbox",
      "title": "Utilizar a forma de pagamento vale crédito",
      "subtitle": "",
      "name": "utilizar_vale_credito",
      "value": "S"
     }
    ]
   },
   {
    "type": "group",
    "title": "TEF",
    "subtitle": "Configurações TEF",
    "hidden": true,
    "components": [
     {
      "type": "checkbox",
      "title": "Utiliza o TEF para cobranças de cartão e pix.",
      "subtitle": "",
      "name": "usa_tef",
      "value": "N"
     },
     {
      "type": "input",
      "title": "Ponto de captura para instalação do TEF.",
      "subtitle": "",
      "name": "pdc_tef",
      "value": ""
     },
     {
      "type": "input",
      "title": "CNPJ de instalação do TEF.",
      "subtitle": "",
      "name": "cnpj_instalacao_tef",
      "value": ""
     },
     {
      "type": "input",
      "title": "Senha padrão para processos administrativos do TEF.",
      "subtitle": "",
      "name": "senha_tef",
      "value": "582063"
     },
     {
      "type": "input",
      "title": "Endereço de instalação/comunicação do TEF",
      "subtitle": "",
      "name": "url_instalacao_tef",
      "value": "tef.korvessa.com.br:31735"
     }
    ]
   },
   {
    "type": "group",
    "title": "Adquirentes",
    "hidden": true,
    "components": []
   }
  ]
 },
 {
  "type": "group",
  "title": "Supervisor",
  "subtitle": "",
  "components": [
   {
    "type": "group",
    "title": "Senha do supervisor",
    "subtitle": "",
    "components": [
     {
      "type": "input-password",
      "title": "Senha do supervisor",
      "subtitle": "",
      "name": "senha_supervisor",
      "value": ""
     }
    ]
   },
   {
    "type": "group",
    "title": "Solicitações da senha do supervisor",
    "subtitle": "Indique onde você deseja solicitar a senha do supervisor no Korvessa Local.",
    "components": [
     {
      "type": "checkbox",
      "title": "Desconto no total da venda",
      "subtitle": "",
      "name": "desconto_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Desconto de item na venda",
      "subtitle": "",
      "name": "desconto_item_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Cancelamento de venda em andamento",
      "subtitle": "",
      "name": "cancelar_venda_em_andamento",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Cancelamento de venda já finalizada",
      "subtitle": "",
      "name": "cancelar_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Excluir item da venda",
      "subtitle": "",
      "name": "excluir_item_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Excluir item de pedido",
      "subtitle": "",
      "name": "excluir_item_pedido",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Trocar vendedor padrão da venda",
      "subtitle": "",
      "name": "trocar_vendedor_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Informar, trocar e remover tabela de preço da venda",
      "subtitle": "",
      "name": "informar_alterar_remover_tabela_preco_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Reabertura de caixa (Caixa que já tinha sido aberto e foi fechado)",
      "subtitle": "",
      "name": "reabrir_caixa",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Editar o fechamento ás cegas",
      "subtitle": "",
      "name": "editar_fechamento_cego_caixa",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Estornar lançamento de caixa",
      "subtitle": "",
      "name": "estornar_lancamento_caixa",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Editar um lançamento de abertura ou sangria ou suprimento de caixa",
      "subtitle": "",
      "name": "editar_lancamento_caixa",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Alterar o valor de abertura do caixa",
      "subtitle": "",
      "name": "editar_valor_abertura_caixa",
      "value": "N"
     },
     {
      "type": "checkbox",
      "title": "Trocar o modo de venda (Venda ou Bonificação)",
      "subtitle": "",
      "name": "trocar_modo_venda",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Excluir usuário logado",
      "subtitle": "",
      "name": "excluir_usuario_logado",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Abrir tela de configurações",
      "subtitle": "",
      "name": "abrir_configuracoes",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Recebimento de contas a receber",
      "subtitle": "",
      "name": "receber_conta",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Alterar o valor unitário do produto na venda",
      "subtitle": "",
      "name": "alterar_preco_produto",
      "value": "S"
     },
     {
      "type": "checkbox",
      "title": "Abrir o menu de caixa quando utiliza o fechamento de caixa a cegas",
      "subtitle": "",
      "name": "abrir_menu_caixa_fechamento_cego",
      "value": "S"
     }
    ]
   }
  ]
 }
])JSON";
}

}  // namespace kv::core
