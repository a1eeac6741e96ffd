#!/usr/bin/env python3
"""Writes the sample shop's tables (one <table>.json per local table) into this folder.

The data is fixed by the seed below, so running this again gives the same files; edit this script,
not the JSON files, and run it again. Rows are keyed by the local database's column names.
"""
import json
import os
import random
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
EMPRESA = 1
STAMP = "01/12/2026 08:00:00"
CADASTRO = "15/01/2026"
rnd = random.Random(20261201)
tables = {}


def put(table, row):
    tables.setdefault(table, []).append(row)


def ean13(body12):
    s = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(body12))
    return body12 + str((10 - s % 10) % 10)


def cpf(base9):
    d = [int(c) for c in base9]
    for n in (10, 11):
        s = sum(v * (n - i) for i, v in enumerate(d))
        r = s * 10 % 11
        d.append(0 if r == 10 else r)
    return "".join(map(str, d))


def cnpj(base12):
    d = [int(c) for c in base12]
    for w in ([5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2], [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2]):
        s = sum(v * k for v, k in zip(d, w))
        r = s % 11
        d.append(0 if r < 2 else 11 - r)
    return "".join(map(str, d))


def money(v):
    return round(v + 1e-9, 2)


# ---------------------------------------------------------------- company, users, permissions
put("empresa_ramo_atividade", {"era_idpk": 1, "era_ramointerno": 1, "era_tipo": "Supermercado"})
put("empresa", {
    "emp_idpk": EMPRESA, "emp_sistema_idpk": 1, "emp_cidade_idpk": 3550308, "emp_crt_idpk": 1,
    "emp_ramoatividade_idpk": 1, "emp_financeiro_categoria_venda_idpk": 1, "emp_sistema_tipo_uso": "C",
    "emp_usafiliais": 2, "emp_microempresa": 1, "emp_responsavel": "Helena Duarte",
    "emp_data_nascimento_abertura": "10/03/2012", "emp_tipo_pessoa": "J",
    "emp_nome_razaosocial": "Mercado Exemplo Comercio de Alimentos Ltda", "emp_nome_fantasia": "Mercado Exemplo",
    "emp_cnpj_cpf": "11222333000181", "emp_ie_rg": "110042490114", "emp_ie_rg_indicador": 1, "emp_im": "45871236",
    "emp_cnae": "4711302", "emp_logradouro": "Avenida Paulista", "emp_logradouro_numero": "1000",
    "emp_bairro": "Bela Vista", "emp_complemento": "Loja 2", "emp_cep": "01310100",
    "emp_telefone_principal": "1133334444", "emp_telefone_secundario": "11987654321",
    "emp_email": "contato@mercadoexemplo.com.br", "emp_contador_nome": "Roberto Almeida",
    "emp_contador_razaosocial": "Almeida Contabilidade Ltda", "emp_contador_cnpj": cnpj("453216780001"),
    "emp_contador_crc": "SP123456O8", "emp_contador_email": "fiscal@almeidacontabil.com.br",
    "emp_contador_fone": "1132145678", "emp_imposto_permitecredito": 1, "emp_imposto_icmscredito": 1.25,
    "emp_financeiro_juros_mes": 1.0, "emp_financeiro_multa": 2.0, "emp_financeiro_carencia_dias": 0,
    "emp_financeiro_sabado": 1, "emp_financeiro_domingo": 0, "emp_financeiro_feriado": 0,
    "emp_fiscal_ambiente": 2, "emp_fiscal_tipo_emissao": 1, "emp_fiscal_uf_emissao": "SP",
    "emp_certificado_csc": "0123456789ABCDEF0123456789ABCDEF", "emp_certificado_csc_id": "000001",
    "emp_notificacao": 1, "emp_fintech_extrato_temporario": 2, "emp_ultima_alteracao": STAMP,
})
put("empresa_slug", {"ems_empresa_idpk": EMPRESA, "ems_sistema_idpk": 1, "ems_cor_padrao": "#1565C0",
                     "ems_slug": "mercado-exemplo", "ems_catalogo_ativo": "S", "ems_consulta_cliente_ativa": "N",
                     "ems_cliente_cobranca_ativa": "N"})
# A second store of the same owner, where the operator also works (the company chooser lists both).
FILIAL = 2
put("empresa", {
    "emp_idpk": FILIAL, "emp_sistema_idpk": 1, "emp_cidade_idpk": 3509502, "emp_crt_idpk": 1,
    "emp_ramoatividade_idpk": 1, "emp_financeiro_categoria_venda_idpk": 1, "emp_sistema_tipo_uso": "C",
    "emp_usafiliais": 2, "emp_microempresa": 1, "emp_responsavel": "Helena Duarte",
    "emp_data_nascimento_abertura": "02/08/2019", "emp_tipo_pessoa": "J",
    "emp_nome_razaosocial": "Mercado Exemplo Campinas Comercio de Alimentos Ltda",
    "emp_nome_fantasia": "Mercado Exemplo Campinas", "emp_cnpj_cpf": cnpj("112223330002"),
    "emp_ie_rg": "244123457116", "emp_ie_rg_indicador": 1, "emp_im": "45871237", "emp_cnae": "4711302",
    "emp_logradouro": "Avenida Norte-Sul", "emp_logradouro_numero": "450", "emp_bairro": "Cambuí",
    "emp_complemento": "", "emp_cep": "13025320", "emp_telefone_principal": "1932334455",
    "emp_telefone_secundario": "", "emp_email": "campinas@mercadoexemplo.com.br",
    "emp_imposto_permitecredito": 1, "emp_imposto_icmscredito": 1.25, "emp_financeiro_juros_mes": 1.0,
    "emp_financeiro_multa": 2.0, "emp_financeiro_carencia_dias": 0, "emp_financeiro_sabado": 1,
    "emp_financeiro_domingo": 0, "emp_financeiro_feriado": 0, "emp_fiscal_ambiente": 2,
    "emp_fiscal_tipo_emissao": 1, "emp_fiscal_uf_emissao": "SP", "emp_notificacao": 1,
    "emp_fintech_extrato_temporario": 2, "emp_ultima_alteracao": STAMP,
})

# User types: 1 supervisor (administrator), 2 operator, 3 seller.
PERMISSOES = ["cadastro_cliente", "cadastro_produto", "cadastro_fornecedor", "cadastro_transportadora",
              "estoque_estoque", "venda_venda", "venda_romaneio", "venda_contrato", "venda_venda_externa",
              "venda_atendimento", "venda_comissao", "fiscal_nfe", "fiscal_nfce", "fiscal_mdfe", "fiscal_regras",
              "fiscal_buscador_notas", "compra_compra", "notificacao_notificacao", "financeiro_movimentacao",
              "financeiro_conta_receber", "financeiro_conta_pagar", "financeiro_boleto", "financeiro_pix",
              "financeiro_cartao", "financeiro_estorno", "fintech_administrativo", "relatorio_venda",
              "relatorio_fiscal", "relatorio_financeiro", "relatorio_estoque", "relatorio_cadastro",
              "relatorio_compra", "configuracao_configuracao", "venda_devolucao", "financeiro_vale_credito",
              "sistema_personalizado", "sistema_acesso"]
OPERADOR_LIBERADO = {"cadastro_cliente": 2, "venda_venda": 1, "venda_atendimento": 1, "fiscal_nfce": 1,
                     "financeiro_pix": 1, "financeiro_cartao": 1, "financeiro_conta_receber": 2,
                     "venda_devolucao": 1, "financeiro_vale_credito": 1, "notificacao_notificacao": 1}
VENDEDOR_LIBERADO = {"cadastro_cliente": 2, "venda_venda": 2, "venda_atendimento": 1}
for tipo, liberado in ((1, None), (2, OPERADOR_LIBERADO), (3, VENDEDOR_LIBERADO)):
    row = {"upp_idpk": 300 + tipo, "upp_empresa_idpk": EMPRESA, "upp_usuario_tipo_idpk": tipo}
    for p in PERMISSOES:
        row["upp_" + p] = 1 if liberado is None else liberado.get(p, 0)
    row["upp_ultima_alteracao"] = STAMP
    put("usuario_tipo_permissao", row)
    put("usuario_tipo_permissao", dict(row, upp_idpk=310 + tipo, upp_empresa_idpk=FILIAL))

USUARIOS = [
    (101, "Otávio Operador", "operador@mercadoexemplo.com.br", "operador123", 2, 0.0),
    (102, "Sílvia Supervisora", "supervisor@mercadoexemplo.com.br", "supervisor123", 1, 0.0),
    (103, "Marcos Vinícius Ramos", "marcos.ramos@mercadoexemplo.com.br", "vendedor123", 3, 2.5),
    (104, "Juliana Paes Moreira", "juliana.moreira@mercadoexemplo.com.br", "", 3, 2.5),
    (105, "Carlos Eduardo Lima", "carlos.lima@mercadoexemplo.com.br", "", 3, 3.0),
    (106, "Patrícia Nogueira", "patricia.nogueira@mercadoexemplo.com.br", "", 3, 1.5),
]
for idpk, nome, email, senha, tipo, comissao in USUARIOS:
    put("usuario", {"usu_idpk": idpk, "usu_sistema_idpk": 1, "usu_nome": nome, "usu_email": email,
                    "usu_senha": senha, "usu_imagem_perfil": "", "usu_renovar_senha": 0,
                    "usu_ultima_alteracao": STAMP})
    put("usuario_empresa", {"use_idpk": idpk + 100, "use_usuario_idpk": idpk, "use_empresa_idpk": EMPRESA,
                            "use_usuario_tipo_idpk": tipo, "use_comissao": comissao, "use_status": "A",
                            "use_ultima_alteracao": STAMP, "padrao": "S"})
put("usuario_empresa", {"use_idpk": 301, "use_usuario_idpk": 101, "use_empresa_idpk": FILIAL,
                        "use_usuario_tipo_idpk": 2, "use_comissao": 0.0, "use_status": "A",
                        "use_ultima_alteracao": STAMP, "padrao": "S"})

# ---------------------------------------------------------------- places
put("pais", {"pai_idpk": 1058, "pai_descricao": "BRASIL"})
CIDADES = [
    (3550308, "São Paulo", "SP"), (3509502, "Campinas", "SP"), (3548500, "Santos", "SP"),
    (3518800, "Guarulhos", "SP"), (3548708, "São Bernardo do Campo", "SP"), (3534401, "Osasco", "SP"),
    (3547809, "Santo André", "SP"), (3552205, "Sorocaba", "SP"), (3543402, "Ribeirão Preto", "SP"),
    (3549904, "São José dos Campos", "SP"), (3525904, "Jundiaí", "SP"), (3538709, "Piracicaba", "SP"),
    (3506003, "Bauru", "SP"), (3304557, "Rio de Janeiro", "RJ"), (3106200, "Belo Horizonte", "MG"),
    (4106902, "Curitiba", "PR"), (4314902, "Porto Alegre", "RS"), (4205407, "Florianópolis", "SC"),
    (2927408, "Salvador", "BA"), (2611606, "Recife", "PE"), (2304400, "Fortaleza", "CE"),
    (5300108, "Brasília", "DF"), (5208707, "Goiânia", "GO"), (1302603, "Manaus", "AM"),
    (1501402, "Belém", "PA"), (3205309, "Vitória", "ES"), (5002704, "Campo Grande", "MS"),
    (5103403, "Cuiabá", "MT"), (2408102, "Natal", "RN"), (2507507, "João Pessoa", "PB"),
]
FUSO = {"AM": "-04:00", "MS": "-04:00", "MT": "-04:00"}
for ibge, nome, uf in CIDADES:
    put("cidade", {"cid_idpk": ibge, "cid_cidade": nome, "cid_uf": uf, "cid_ibge": str(ibge),
                   "cid_pais_idpk": 1058, "cid_timezone": FUSO.get(uf, "-03:00")})

# ---------------------------------------------------------------- catalogue reference tables
UNIDADES = [(1, "Unidade", "UN"), (2, "Quilograma", "KG"), (3, "Caixa", "CX"), (4, "Pacote", "PCT"),
            (5, "Litro", "L"), (6, "Fardo", "FD"), (7, "Dúzia", "DZ"), (8, "Bandeja", "BDJ")]
for i, d, s in UNIDADES:
    put("produto_unidade", {"pru_idpk": i, "pru_descricao": d, "pru_sigla": s, "pru_ultima_alteracao": STAMP})

ORIGENS = ["Nacional, exceto as indicadas nos códigos 3, 4, 5 e 8",
           "Estrangeira - Importação direta, exceto a indicada no código 6",
           "Estrangeira - Adquirida no mercado interno, exceto a indicada no código 7",
           "Nacional, mercadoria ou bem com Conteúdo de Importação superior a 40% e inferior ou igual a 70%",
           "Nacional, cuja produção tenha sido feita em conformidade com os processos produtivos básicos",
           "Nacional, mercadoria ou bem com Conteúdo de Importação inferior ou igual a 40%",
           "Estrangeira - Importação direta, sem similar nacional, constante em lista da CAMEX",
           "Estrangeira - Adquirida no mercado interno, sem similar nacional, constante em lista da CAMEX",
           "Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70%"]
for code, d in enumerate(ORIGENS):
    put("produto_origem", {"pro_codigo": code, "pro_descricao": d})

NCMS = {
    "10063021": "Arroz semibranqueado ou branqueado, não parboilizado, polido ou brunido",
    "07133319": "Feijão comum preto, exceto para semeadura",
    "17019900": "Outros açúcares de cana ou de beterraba",
    "15079011": "Óleo de soja refinado, em recipientes com capacidade inferior ou igual a 5 l",
    "19021900": "Outras massas alimentícias não cozidas, nem recheadas",
    "09012100": "Café torrado, não descafeinado",
    "11010010": "Farinha de trigo",
    "25010020": "Sal de mesa",
    "22021000": "Águas, incluídas as águas minerais e as gaseificadas, adicionadas de açúcar",
    "22011000": "Águas minerais e águas gaseificadas",
    "20091900": "Outros sucos de laranja",
    "22030000": "Cervejas de malte",
    "22042100": "Outros vinhos, em recipientes de capacidade não superior a 2 l",
    "22083020": "Uísques em recipientes de capacidade inferior ou igual a 2 l",
    "07020000": "Tomates, frescos ou refrigerados",
    "08030000": "Bananas, incluídas as bananas-da-terra, frescas ou secas",
    "07031019": "Outras cebolas, frescas ou refrigeradas",
    "02013000": "Carnes de bovino, desossadas, frescas ou refrigeradas",
    "02071400": "Pedaços e miudezas de galos e galinhas, congelados",
    "04012010": "Leite UHT (ultra high temperature)",
    "04061010": "Queijo mussarela",
    "16010000": "Enchidos e produtos semelhantes, de carne",
    "19059090": "Outros produtos de padaria, pastelaria ou da indústria de bolachas e biscoitos",
    "19053100": "Bolachas e biscoitos, adicionados de edulcorante",
    "34022000": "Preparações tensoativas para lavagem, acondicionadas para venda a retalho",
    "34011190": "Outros sabões de toucador",
    "33061000": "Dentifrícios",
    "48181000": "Papel higiênico",
    "33051000": "Xampus",
    "21069090": "Outras preparações alimentícias",
    "18063220": "Chocolate em barras, tabletes ou paus, não recheados",
    "19041000": "Produtos à base de cereais, obtidos por expansão ou torrefação",
    "23091000": "Alimentos para cães e gatos, acondicionados para venda a retalho",
    "39241000": "Serviços de mesa e outros utensílios de mesa ou de cozinha, de plástico",
    "03061711": "Camarões congelados",
}
for ncm, d in NCMS.items():
    put("produto_ncm", {"prn_ncm": ncm, "prn_tipo": "N", "prn_descricao": d, "prn_ultima_alteracao": STAMP})

CESTS = [("0300100", "22011000", "Água mineral, gasosa ou não, ou potável, naturais, em garrafa de vidro"),
         ("0300700", "22021000", "Refrigerante em garrafa com capacidade igual ou superior a 600 ml"),
         ("0302100", "22030000", "Cerveja"),
         ("0200400", "22042100", "Vinhos de uvas frescas"),
         ("1702300", "19059090", "Outros bolos industrializados e produtos de panificação"),
         ("1101300", "34022000", "Detergentes líquidos, exceto para lavar roupa"),
         ("2002000", "33061000", "Dentifrícios")]
for c, n, d in CESTS:
    put("produto_cest", {"prc_codigo": c, "prc_ncm": n, "prc_descricao_cest": d})
CEST_DO_NCM = {n: c for c, n, _ in CESTS}

put("ibpt_atualizacao", {"iba_idpk": 1, "iba_vigenciainicio": "01/11/2026", "iba_vigenciafim": "31/01/2027",
                         "iba_uf": "SP", "iba_chave": "A1B2C3", "iba_fonte": "IBPT/empresometro.com.br",
                         "iba_versao": "26.2.A", "iba_ultima_alteracao": STAMP})
for ncm in NCMS:
    federal = money(rnd.uniform(4.0, 15.0))
    put("ibpt", {"ibp_ncm": ncm, "ibp_uf": "SP", "ibp_ibpt_atualizacao_idpk": 1, "ibp_nacionalfederal": federal,
                 "ibp_importadosfederal": money(federal + 8.0), "ibp_estadual": 18.0 if ncm[:2] in ("22", "33") else 12.0,
                 "ibp_municipal": 0.0, "ibp_ultima_alteracao": STAMP})

for idpk, d in ((210203001, "GLP - gás liquefeito de petróleo"), (820101034, "Óleo diesel B S10 - comum")):
    put("produto_anp", {"pra_idpk": idpk, "pra_descricao": d, "pra_ultima_alteracao": STAMP,
                        "pra_adrem_icms_aliquota": 0.0, "pra_adrem_icmsret_aliquota": 0.0})

# ---------------------------------------------------------------- fiscal rules
# Each rule carries both the CST of the regular regime and the CSOSN of the Simples Nacional.
REGRAS = [
    (1, "Venda a consumidor - tributada", "00", "102", 18.0, 5102),
    (2, "Venda a consumidor - ICMS cobrado por substituição tributária", "60", "500", 0.0, 5405),
    (3, "Venda a consumidor - isenta (hortifrúti in natura)", "40", "103", 0.0, 5102),
    (4, "Venda a consumidor - cesta básica com redução de base", "20", "102", 18.0, 5102),
]
for ref, desc, cst, csosn, aliq, cfop in REGRAS:
    put("regra_fiscal", {"ref_idpk": ref, "ref_empresa_idpk": EMPRESA, "ref_descricao": desc,
                         "ref_nfe_altera_regra": "N", "ref_ultima_alteracao": STAMP})
    # Sub-rules of an outgoing sale (tipo 2, motivo 1) for any customer in the state.
    base = {"tipo": 2, "motivo": 1, "devolucao_operacao": 0, "destino": 1, "tipo_cliente": 0, "perfil_cliente": 0}

    def grupo(prefix, idpk, **extra):
        row = {prefix + "_idpk": idpk, prefix + "_empresa_idpk": EMPRESA, prefix + "_regra_fiscal_idpk": ref}
        for k, v in base.items():
            row[prefix + "_" + k] = v
        row.update({prefix + "_" + k: v for k, v in extra.items()})
        return row

    put("regra_fiscal_icms", grupo("ric", ref * 10 + 1, cfop_codigo=cfop, cst=cst, csosn=csosn, icms_modalidade=3,
                                   icms_percentual=aliq, icms_reducao_bc=61.11 if ref == 4 else 0.0,
                                   fcp_gerar="N", fcpst_gerar="N", todos_estados="S", calcular_icmsstret="N"))
    put("regra_fiscal_pis", grupo("rpi", ref * 10 + 2, cst_pis="49" if csosn != "500" else "04", todos_estados="S",
                                  tipo_tributacao=0, pis_descontar_icms="N", pis_percentual=0.65 if ref == 1 else 0.0))
    put("regra_fiscal_cofins", grupo("rco", ref * 10 + 3, cst_cofins="49" if csosn != "500" else "04",
                                     todos_estados="S", tipo_tributacao=0, cofins_descontar_icms="N",
                                     cofins_percentual=3.0 if ref == 1 else 0.0))
    put("regra_fiscal_ipi", grupo("rip", ref * 10 + 4, cst_ipi="53", tipo_tributacao=1, somar_bc_icms="N",
                                  classe_enquadramento="999", todos_estados="S"))
    put("regra_fiscal_informacoes", grupo("rin", ref * 10 + 5, todos_estados="S",
                                          informacoes="Documento emitido por ME ou EPP optante pelo Simples Nacional."))
    put("regra_fiscal_is", grupo("rfi", ref * 10 + 6, cst="000", cclasstribis="000001", todos_estados="S"))
    put("regra_fiscal_ibscbs", grupo("rib", ref * 10 + 7, cst="000", cclasstrib="000001", uf_pibsuf=0.1,
                                     mun_pibsmun=0.0, cbs_pcbs=0.9, todos_estados="S"))
put("nota_fiscal_regra_preenchimento", {"nfr_idpk": 1, "nfr_empresa_idpk": EMPRESA, "nfr_tipo": 1, "nfr_motivo": 1,
                                        "nfr_devolucao_operacao": 0, "nfr_destino": 1, "nfr_tipo_cliente": 0,
                                        "nfr_perfil_cliente": 0, "nfr_todos_estados": "S",
                                        "nfr_infadic": "Obrigado pela preferência! Volte sempre.",
                                        "nfr_ultima_alteracao": STAMP})
put("sequencia_fiscal", {"sef_idpk": 1, "sef_empresa_idpk": EMPRESA, "sef_tipo": "NFCe", "sef_dispositivo_idpk": 1,
                         "sef_dispositivo": "Caixa 01", "sef_sistema_integrado_idpk": 517341123,
                         "sef_descricao": "NFC-e caixa 01", "sef_serie_nf": 1, "sef_numero_nf": 1200,
                         "sef_numero_homologacao_nf": 35, "sef_data_cadastro": "15/01/2026 09:00:00",
                         "sef_ultima_alteracao": STAMP})

# ---------------------------------------------------------------- categories and products
# (category, default NCM, rule, unit, [(description, price)])
CATEGORIAS = [
    ("Mercearia", "21069090", 4, 1, [
        ("Arroz Branco Tipo 1 Tio João 5kg", 27.90, "10063021"), ("Arroz Branco Tipo 1 Camil 1kg", 6.49, "10063021"),
        ("Arroz Parboilizado Prato Fino 5kg", 26.50, "10063021"), ("Arroz Integral Camil 1kg", 7.99, "10063021"),
        ("Feijão Carioca Kicaldo 1kg", 8.79, "07133319"), ("Feijão Preto Camil 1kg", 9.29, "07133319"),
        ("Açúcar Refinado União 1kg", 4.99, "17019900"), ("Açúcar Cristal Caravelas 5kg", 19.90, "17019900"),
        ("Óleo de Soja Liza 900ml", 7.49, "15079011"), ("Óleo de Soja Soya 900ml", 7.29, "15079011"),
        ("Macarrão Espaguete Renata 500g", 4.59, "19021900"), ("Macarrão Parafuso Adria 500g", 4.39, "19021900"),
        ("Farinha de Trigo Dona Benta 1kg", 5.99, "11010010"), ("Sal Refinado Cisne 1kg", 2.89, "25010020"),
        ("Molho de Tomate Pomarola 340g", 3.49, None), ("Extrato de Tomate Elefante 130g", 3.19, None),
        ("Milho Verde em Conserva Quero 170g", 3.99, None), ("Ervilha em Conserva Predilecta 170g", 3.59, None),
        ("Azeite de Oliva Extra Virgem Gallo 500ml", 34.90, "15079011"), ("Maionese Hellmann's 500g", 10.99, None),
        ("Atum Ralado Gomes da Costa 170g", 8.49, None), ("Sardinha em Óleo Coqueiro 125g", 5.79, None),
    ]),
    ("Bebidas", "22021000", 2, 1, [
        ("Refrigerante Coca-Cola 2L", 10.99, None), ("Refrigerante Coca-Cola Lata 350ml", 4.49, None),
        ("Refrigerante Guaraná Antarctica 2L", 8.49, None), ("Refrigerante Guaraná Antarctica Lata 350ml", 3.79, None),
        ("Refrigerante Fanta Laranja 2L", 8.99, None), ("Refrigerante Sprite Lata 350ml", 3.99, None),
        ("Água Mineral Crystal sem Gás 500ml", 2.29, "22011000"), ("Água Mineral Bonafont sem Gás 1,5L", 3.49, "22011000"),
        ("Água Mineral São Lourenço com Gás 300ml", 3.19, "22011000"), ("Suco de Laranja Del Valle 1L", 8.99, "20091900"),
        ("Suco de Uva Integral Aurora 1,5L", 19.90, "20091900"), ("Néctar de Pêssego Maguary 1L", 6.99, "20091900"),
        ("Chá Gelado Leão Limão 450ml", 4.99, None), ("Energético Red Bull 250ml", 9.99, None),
        ("Isotônico Gatorade Limão 500ml", 6.49, None), ("Água de Coco Kero Coco 1L", 11.90, None),
        ("Refrigerante Pepsi 2L", 8.29, None), ("Refrigerante Schweppes Citrus Lata 350ml", 4.29, None),
        ("Refresco em Pó Tang Laranja 18g", 1.29, "21069090"), ("Suco de Caju Maguary 500ml", 7.49, "20091900"),
    ]),
    ("Bebidas Alcoólicas", "22030000", 2, 1, [
        ("Cerveja Skol Lata 350ml", 3.99, None), ("Cerveja Brahma Duplo Malte Lata 350ml", 4.49, None),
        ("Cerveja Heineken Long Neck 330ml", 7.49, None), ("Cerveja Budweiser Lata 350ml", 4.29, None),
        ("Cerveja Original 600ml", 9.99, None), ("Cerveja Stella Artois Long Neck 275ml", 6.99, None),
        ("Cerveja Itaipava Lata 350ml", 3.29, None), ("Cerveja Amstel Lata 473ml", 5.49, None),
        ("Vinho Tinto Suave Pérgola 1L", 22.90, "22042100"), ("Vinho Tinto Casillero del Diablo Cabernet 750ml", 69.90, "22042100"),
        ("Vinho Branco Miolo Seleção 750ml", 49.90, "22042100"), ("Espumante Salton Brut 750ml", 54.90, "22042100"),
        ("Uísque Johnnie Walker Red Label 1L", 129.90, "22083020"), ("Uísque Old Parr 12 Anos 1L", 189.90, "22083020"),
        ("Cachaça 51 965ml", 16.90, "22083020"), ("Vodka Smirnoff 998ml", 44.90, "22083020"),
        ("Cerveja Corona Long Neck 330ml", 7.99, None), ("Cerveja Eisenbahn Pilsen Lata 350ml", 4.99, None),
        ("Gin Tanqueray 750ml", 139.90, "22083020"), ("Cerveja Spaten Long Neck 355ml", 6.49, None),
    ]),
    ("Hortifrúti", "07020000", 3, 2, [
        ("Alface Crespa Unidade", 3.49, None), ("Couve Manteiga Maço", 3.99, None),
        ("Limão Tahiti Saco 1kg", 5.99, None), ("Alho Nacional 200g", 6.49, None),
        ("Batata Lavada Saco 2kg", 12.90, None), ("Cenoura Saco 1kg", 5.49, None),
        ("Maçã Gala Bandeja 1kg", 10.90, None), ("Ovos Brancos Grandes Dúzia", 11.90, None),
        ("Abacaxi Pérola Unidade", 7.99, None), ("Melancia Baby Unidade", 14.90, None),
        ("Pimentão Verde Bandeja 500g", 5.99, None), ("Cheiro-Verde Maço", 2.99, None),
        ("Abobrinha Italiana Bandeja 500g", 4.99, None), ("Mamão Formosa Unidade", 8.90, None),
        ("Uva Thompson sem Semente 500g", 12.90, None),
    ]),
    ("Açougue", "02013000", 4, 2, [
        ("Linguiça Toscana Perdigão 700g", 19.90, "16010000"), ("Peito de Frango Congelado Sadia 1kg", 18.90, "02071400"),
        ("Coxa e Sobrecoxa de Frango Seara 1kg", 14.90, "02071400"), ("Hambúrguer Bovino Seara 672g", 22.90, "16010000"),
        ("Almôndega Bovina Sadia 500g", 16.90, "16010000"), ("Carne Moída Patinho Bandeja 500g", 24.90, None),
        ("Salsicha Hot Dog Perdigão 500g", 9.90, "16010000"), ("Filé de Tilápia Congelado 500g", 29.90, "03061711"),
        ("Bisteca Suína Bandeja 1kg", 23.90, None), ("Asa de Frango Congelada 1kg", 15.90, "02071400"),
        ("Linguiça Calabresa Sadia 400g", 13.90, "16010000"), ("Costela Bovina Bandeja 1kg", 32.90, None),
    ]),
    ("Frios e Laticínios", "04012010", 4, 1, [
        ("Leite UHT Integral Italac 1L", 5.29, None), ("Leite UHT Desnatado Piracanjuba 1L", 5.69, None),
        ("Leite UHT Semidesnatado Parmalat 1L", 5.49, None), ("Iogurte Natural Nestlé 170g", 3.29, None),
        ("Iogurte Morango Danone 1,25kg", 14.90, None), ("Bebida Láctea Batavo Morango 900g", 8.49, None),
        ("Manteiga com Sal Aviação 200g", 14.90, None), ("Margarina Qualy com Sal 500g", 9.99, None),
        ("Requeijão Cremoso Catupiry 200g", 10.90, None), ("Creme de Leite Nestlé 200g", 3.99, None),
        ("Leite Condensado Moça 395g", 7.99, None), ("Queijo Mussarela Fatiado Tirolez 150g", 9.90, "04061010"),
        ("Presunto Cozido Fatiado Sadia 200g", 8.90, "16010000"), ("Peito de Peru Defumado Sadia 200g", 12.90, "16010000"),
        ("Queijo Minas Frescal Quatá 500g", 21.90, "04061010"), ("Cream Cheese Philadelphia 150g", 11.49, None),
        ("Queijo Parmesão Ralado Faixa Azul 50g", 6.99, "04061010"), ("Salame Italiano Sadia 100g", 12.90, "16010000"),
        ("Leite Fermentado Yakult 6x80g", 9.99, None), ("Nata Batavo 300g", 11.90, None),
    ]),
    ("Padaria", "19059090", 2, 1, [
        ("Pão de Forma Tradicional Pullman 480g", 8.99, None), ("Pão de Forma Integral Seven Boys 450g", 9.49, None),
        ("Pão de Hambúrguer Wickbold 200g", 6.99, None), ("Pão de Hot Dog Pullman 400g", 7.49, None),
        ("Bisnaguinha Seven Boys 300g", 7.99, None), ("Torrada Tradicional Bauducco 142g", 5.49, None),
        ("Bolo de Cenoura com Chocolate Unidade", 15.90, None), ("Bolo de Fubá Caseiro Unidade", 12.90, None),
        ("Panettone Bauducco 500g", 24.90, None), ("Croissant de Chocolate Unidade", 6.50, None),
        ("Sonho de Creme Unidade", 4.50, None), ("Pão de Queijo Forno de Minas 400g", 13.90, None),
        ("Rosca de Coco Unidade", 9.90, None), ("Broa de Milho Unidade", 3.50, None),
        ("Pão Sírio Tradicional 320g", 7.90, None), ("Bolinho Ana Maria Chocolate 70g", 3.29, None),
    ]),
    ("Limpeza", "34022000", 1, 1, [
        ("Detergente Líquido Ypê Neutro 500ml", 2.49, None), ("Detergente Líquido Limpol Limão 500ml", 2.39, None),
        ("Sabão em Pó Omo Lavagem Perfeita 1,6kg", 26.90, None), ("Sabão em Pó Brilhante 1,6kg", 19.90, None),
        ("Sabão em Barra Ypê Glicerinado 5x180g", 9.90, None), ("Amaciante Comfort Concentrado 500ml", 12.90, None),
        ("Amaciante Downy Brisa de Verão 1L", 17.90, None), ("Água Sanitária Qboa 2L", 7.49, None),
        ("Desinfetante Pinho Sol Original 1L", 10.90, None), ("Limpador Multiuso Veja Original 500ml", 6.99, None),
        ("Esponja Dupla Face Scotch-Brite 3 Unidades", 6.49, None), ("Saco de Lixo Dover Roll 50L 30 Unidades", 11.90, None),
        ("Lustra Móveis Poliflor Lavanda 200ml", 8.99, None), ("Álcool Líquido 70% Tupi 1L", 8.49, None),
        ("Limpa Vidros Veja Vidrex 500ml", 8.49, None), ("Lava Roupas Líquido Ariel 3L", 49.90, None),
        ("Inseticida SBP Multi Insetos 300ml", 16.90, None), ("Palha de Aço Bombril 8 Unidades", 3.99, None),
    ]),
    ("Higiene e Beleza", "33051000", 1, 1, [
        ("Creme Dental Colgate Total 12 90g", 7.99, "33061000"), ("Creme Dental Sorriso Dentes Brancos 90g", 3.49, "33061000"),
        ("Escova Dental Oral-B Indicator", 8.99, None), ("Sabonete Dove Original 90g", 3.99, "34011190"),
        ("Sabonete Lux Botanicals Lírio 85g", 2.29, "34011190"), ("Xampu Seda Ceramidas 325ml", 12.90, None),
        ("Condicionador Pantene Liso Extremo 400ml", 19.90, None), ("Desodorante Rexona Aerosol Men 150ml", 15.90, None),
        ("Desodorante Nivea Roll-on Feminino 50ml", 11.90, None), ("Papel Higiênico Neve Folha Dupla 12 Rolos", 24.90, "48181000"),
        ("Papel Higiênico Personal Folha Simples 4 Rolos", 6.99, "48181000"), ("Absorvente Always Suave com Abas 8 Unidades", 6.49, None),
        ("Fralda Pampers Confort Sec G 34 Unidades", 62.90, None), ("Lenço Umedecido Huggies 48 Unidades", 11.90, None),
        ("Fio Dental Colgate 50m", 6.99, None), ("Aparelho de Barbear Gillette Prestobarba 2 Unidades", 9.90, None),
        ("Protetor Solar Sundown FPS 50 200ml", 54.90, None), ("Hidratante Nivea Milk 400ml", 24.90, None),
    ]),
    ("Congelados", "21069090", 1, 1, [
        ("Lasanha Bolonhesa Sadia 600g", 19.90, None), ("Pizza Mussarela Sadia 460g", 21.90, None),
        ("Batata Pré-Frita McCain 720g", 19.90, None), ("Nuggets de Frango Sadia 300g", 12.90, "16010000"),
        ("Hambúrguer de Frango Perdigão 672g", 19.90, "16010000"), ("Sorvete Kibon Napolitano 1,5L", 29.90, None),
        ("Polpa de Fruta Maracujá DeMarchi 400g", 8.90, None), ("Açaí com Guaraná Frooty 1L", 26.90, None),
        ("Pão de Alho Santa Massa 300g", 13.90, None), ("Ervilha Congelada Bonduelle 300g", 9.90, None),
        ("Picolé Kibon Chicabon", 5.00, None), ("Empanado de Peixe Sadia 300g", 17.90, "03061711"),
    ]),
    ("Doces e Biscoitos", "19053100", 1, 1, [
        ("Biscoito Recheado Oreo 90g", 3.99, None), ("Biscoito Recheado Bono Chocolate 126g", 3.49, None),
        ("Biscoito Cream Cracker Piraquê 184g", 4.99, None), ("Biscoito Maria Marilan 200g", 4.29, None),
        ("Biscoito Wafer Bauducco Chocolate 140g", 4.49, None), ("Biscoito Polvilho Globo 35g", 3.99, None),
        ("Chocolate ao Leite Lacta 80g", 6.99, "18063220"), ("Chocolate Kit Kat 41,5g", 4.29, "18063220"),
        ("Chocolate Bis Xtra 45g", 4.49, "18063220"), ("Bombom Sonho de Valsa 1kg", 59.90, "18063220"),
        ("Bala Halls Menta 28g", 2.49, None), ("Chiclete Trident Menta 8g", 2.99, None),
        ("Paçoca Paçoquita 20 Unidades", 12.90, None), ("Goiabada Cascão Predilecta 300g", 6.99, None),
        ("Doce de Leite Itambé 400g", 12.90, None), ("Batata Frita Ruffles Original 68g", 8.99, None),
        ("Salgadinho Doritos Queijo Nacho 84g", 9.49, None), ("Amendoim Japonês Dori 150g", 6.49, None),
    ]),
    ("Matinais", "19041000", 1, 1, [
        ("Café Torrado e Moído Pilão 500g", 24.90, "09012100"), ("Café Torrado e Moído Melitta Tradicional 500g", 22.90, "09012100"),
        ("Café Torrado e Moído 3 Corações 250g", 13.90, "09012100"), ("Café Solúvel Nescafé Tradição 160g", 22.90, "09012100"),
        ("Cereal Matinal Sucrilhos Kellogg's 300g", 15.90, None), ("Cereal Nescau Ball 210g", 12.90, None),
        ("Aveia em Flocos Quaker 450g", 9.99, None), ("Granola Tradicional Jasmine 250g", 12.90, None),
        ("Achocolatado em Pó Nescau 400g", 10.90, "21069090"), ("Achocolatado em Pó Toddy 370g", 9.90, "21069090"),
        ("Leite em Pó Integral Ninho 380g", 21.90, "04012010"), ("Mel Puro Baldoni 300g", 21.90, "21069090"),
        ("Geleia de Morango Queensberry 320g", 19.90, "21069090"), ("Chá Mate Leão Natural 25 Saquinhos", 7.49, "21069090"),
        ("Filtro de Papel Melitta 103 30 Unidades", 5.99, "48181000"), ("Adoçante Líquido Zero-Cal 100ml", 7.99, "21069090"),
    ]),
    ("Pet Shop", "23091000", 1, 1, [
        ("Ração Pedigree Adultos Carne 1kg", 21.90, None), ("Ração Whiskas Adultos Peixe 500g", 14.90, None),
        ("Ração Golden Fórmula Cães Adultos 3kg", 69.90, None), ("Sachê Whiskas Carne ao Molho 85g", 3.29, None),
        ("Petisco Dentastix Cães Médios 7 Unidades", 16.90, None), ("Areia Higiênica Pipicat 4kg", 17.90, None),
        ("Ração Friskies Gatos Adultos 1kg", 22.90, None), ("Sachê Pedigree Filhotes Frango 100g", 3.49, None),
        ("Tapete Higiênico Super Secão 7 Unidades", 19.90, None), ("Osso para Cães Keldog 1 Unidade", 6.99, None),
    ]),
    ("Utilidades Domésticas", "39241000", 1, 1, [
        ("Papel Alumínio Wyda 30cm x 7,5m", 6.99, None), ("Filme PVC Magipack 28cm x 30m", 7.49, None),
        ("Copo Descartável Copobras 200ml 100 Unidades", 6.49, None), ("Guardanapo Snob 22x23cm 50 Unidades", 3.29, "48181000"),
        ("Pilha Alcalina Duracell AA 4 Unidades", 24.90, None), ("Fósforo Gina 10 Caixas", 4.99, None),
        ("Vela Branca Número 7 8 Unidades", 9.90, None), ("Prendedor de Roupa Plástico 12 Unidades", 5.49, None),
        ("Lâmpada LED Philips 9W Bivolt", 12.90, None), ("Carvão Vegetal 3kg", 19.90, None),
        ("Pote Plástico Sanremo 1,5L", 8.99, None), ("Pano de Prato Estampado", 7.99, None),
    ]),
    ("Lanchonete", "21069090", 1, 1, [
        ("X-Burguer", 18.90, None), ("X-Salada", 21.90, None), ("X-Bacon", 24.90, None),
        ("Misto Quente", 12.90, None), ("Cachorro-Quente Completo", 14.90, None), ("Pastel de Carne", 9.90, None),
        ("Pastel de Queijo", 9.90, None), ("Coxinha de Frango", 7.50, None), ("Açaí na Tigela 500ml", 19.90, None),
        ("Tapioca Recheada", 13.90, None), ("Suco Natural de Laranja 500ml", 9.90, "20091900"),
        ("Café Expresso", 5.50, "09012100"), ("Pão na Chapa", 6.50, None), ("Vitamina de Banana 400ml", 10.90, None),
    ]),
]
# Sold by weight on the store's scales: (category, description, price per kg, PLU, days of validity).
PESAVEIS = [
    ("Hortifrúti", "Banana Prata kg", 6.99, 1, 5), ("Hortifrúti", "Tomate Italiano kg", 8.99, 2, 5),
    ("Hortifrúti", "Cebola kg", 5.49, 3, 10), ("Hortifrúti", "Laranja Pera kg", 4.99, 4, 7),
    ("Açougue", "Alcatra Bovina kg", 54.90, 11, 3), ("Açougue", "Picanha Bovina kg", 89.90, 12, 3),
    ("Açougue", "Contrafilé Bovino kg", 49.90, 13, 3), ("Padaria", "Pão Francês kg", 16.90, 21, 1),
    ("Frios e Laticínios", "Queijo Prato Fatiado kg", 59.90, 31, 7), ("Frios e Laticínios", "Mortadela Ouro kg", 29.90, 32, 7),
]

CAT_ID = {}
for i, (nome, *_rest) in enumerate(CATEGORIAS, start=1):
    CAT_ID[nome] = i
    put("produto_categoria", {"prc_idpk": i, "prc_empresa_idpk": EMPRESA, "prc_descricao": nome,
                              "prc_caminho": nome, "prc_sequencia": "%03d" % i,
                              "prc_imagem": "", "prc_ultima_alteracao": STAMP})

produtos = []
proximo = 1001
for cat_nome, ncm_padrao, regra, unidade, itens in CATEGORIAS:
    for desc, preco, ncm in itens:
        produtos.append(dict(id=proximo, cat=cat_nome, desc=desc, preco=preco, ncm=ncm or ncm_padrao,
                             regra=regra, unidade=unidade, balanca=None))
        proximo += 1
for cat_nome, desc, preco, plu, dias in PESAVEIS:
    ncm = {"Hortifrúti": "08030000" if "Banana" in desc else "07020000", "Açougue": "02013000",
           "Padaria": "19059090", "Frios e Laticínios": "04061010" if "Queijo" in desc else "16010000"}[cat_nome]
    regra = 3 if cat_nome == "Hortifrúti" else (2 if cat_nome == "Padaria" else 4)
    produtos.append(dict(id=proximo, cat=cat_nome, desc=desc, preco=preco, ncm=ncm, regra=regra, unidade=2,
                         balanca=(plu, dias)))
    proximo += 1

# Kits: a product of kind "K" made of other products.
KITS = [
    ("Kit Churrasco Família", 189.90, [("Picanha Bovina kg", 1.0), ("Linguiça Toscana Perdigão 700g", 1),
                                        ("Carvão Vegetal 3kg", 1), ("Cerveja Skol Lata 350ml", 12)]),
    ("Kit Café da Manhã", 54.90, [("Café Torrado e Moído Pilão 500g", 1), ("Pão de Forma Tradicional Pullman 480g", 1),
                                   ("Manteiga com Sal Aviação 200g", 1), ("Leite UHT Integral Italac 1L", 2)]),
    ("Kit Limpeza Completa", 59.90, [("Detergente Líquido Ypê Neutro 500ml", 3), ("Água Sanitária Qboa 2L", 1),
                                      ("Desinfetante Pinho Sol Original 1L", 1), ("Esponja Dupla Face Scotch-Brite 3 Unidades", 1),
                                      ("Limpador Multiuso Veja Original 500ml", 1)]),
    ("Kit Higiene Pessoal", 29.90, [("Creme Dental Colgate Total 12 90g", 1), ("Escova Dental Oral-B Indicator", 1),
                                     ("Sabonete Dove Original 90g", 2), ("Fio Dental Colgate 50m", 1)]),
    ("Kit Lanche X-Burguer com Refrigerante", 22.90, [("X-Burguer", 1), ("Refrigerante Coca-Cola Lata 350ml", 1)]),
]
por_desc = {p["desc"]: p for p in produtos}
assert len(por_desc) == len(produtos), "duplicated descriptions"
for desc, preco, partes in KITS:
    produtos.append(dict(id=proximo, cat="Lanchonete" if "Lanche" in desc else "Mercearia", desc=desc, preco=preco,
                         ncm="21069090", regra=1, unidade=1, balanca=None, kit=partes))
    proximo += 1

# Fill up to 300 products with more sizes of the shelf items, so every category has about twenty.
EXTRA = [("Mercearia", "Arroz Branco Tipo 1 Tio João 1kg", 6.99, "10063021"),
         ("Mercearia", "Feijão Carioca Camil 2kg", 16.90, "07133319"),
         ("Bebidas", "Refrigerante Coca-Cola Zero 2L", 10.99, "22021000"),
         ("Bebidas", "Água Mineral Crystal com Gás 500ml", 2.59, "22011000"),
         ("Bebidas Alcoólicas", "Cerveja Heineken Lata 350ml", 5.49, "22030000"),
         ("Hortifrúti", "Beterraba Saco 1kg", 5.49, "07020000"),
         ("Hortifrúti", "Mandioca Descascada 1kg", 7.99, "07020000"),
         ("Hortifrúti", "Repolho Verde Unidade", 4.99, "07020000"),
         ("Açougue", "Filé de Peito de Frango Bandeja 1kg", 22.90, "02071400"),
         ("Padaria", "Pão de Leite Unidade", 1.20, "19059090"),
         ("Padaria", "Bolo Formigueiro Unidade", 13.90, "19059090"),
         ("Congelados", "Lasanha Quatro Queijos Seara 600g", 19.90, "21069090"),
         ("Congelados", "Pizza Calabresa Perdigão 460g", 21.90, "21069090"),
         ("Congelados", "Pão de Queijo Congelado Forno de Minas 1kg", 29.90, "21069090"),
         ("Congelados", "Sorvete Kibon Flocos 1,5L", 29.90, "21069090"),
         ("Congelados", "Mandioca Congelada Pratigel 1kg", 11.90, "21069090"),
         ("Congelados", "Brócolis Congelado Pratigel 300g", 9.90, "21069090"),
         ("Pet Shop", "Ração Pedigree Filhotes 1kg", 23.90, "23091000"),
         ("Pet Shop", "Ração Whiskas Filhotes 500g", 15.90, "23091000"),
         ("Pet Shop", "Shampoo para Cães Sanol 500ml", 14.90, "23091000"),
         ("Pet Shop", "Biscoito para Cães Biscrok 500g", 13.90, "23091000"),
         ("Pet Shop", "Ração Golden Gatos Castrados 1kg", 32.90, "23091000"),
         ("Pet Shop", "Coleira Antipulgas para Cães", 39.90, "23091000"),
         ("Pet Shop", "Comedouro Plástico para Gatos", 12.90, "23091000"),
         ("Utilidades Domésticas", "Pilha Alcalina Duracell AAA 4 Unidades", 24.90, "39241000"),
         ("Utilidades Domésticas", "Prato Descartável 21cm 10 Unidades", 4.49, "39241000"),
         ("Utilidades Domésticas", "Garfo Descartável 50 Unidades", 5.99, "39241000"),
         ("Utilidades Domésticas", "Fita Adesiva Transparente 45mm", 7.90, "39241000"),
         ("Utilidades Domésticas", "Esponja de Banho", 4.99, "39241000"),
         ("Utilidades Domésticas", "Rodo de Pia Plástico", 9.90, "39241000"),
         ("Utilidades Domésticas", "Balde Plástico 10L", 14.90, "39241000"),
         ("Lanchonete", "X-Tudo", 29.90, "21069090"),
         ("Lanchonete", "Batata Frita Porção", 16.90, "21069090"),
         ("Lanchonete", "Esfiha de Carne", 5.90, "21069090"),
         ("Lanchonete", "Suco Natural de Limão 500ml", 8.90, "20091900"),
         ("Frios e Laticínios", "Iogurte Grego Vigor Tradicional 100g", 3.99, "04012010"),
         ("Matinais", "Café em Cápsula Três Corações Espresso 10 Unidades", 18.90, "09012100"),
         ("Matinais", "Biscoito de Arroz Camil 150g", 6.49, "19041000"),
         ("Matinais", "Tapioca Pronta Da Terrinha 500g", 8.99, "19041000"),
         ("Matinais", "Leite de Coco Sococo 200ml", 5.49, "21069090"),
         ("Doces e Biscoitos", "Biscoito Recheado Passatempo 130g", 2.99, "19053100"),
         ("Doces e Biscoitos", "Chocolate Garoto Talento 85g", 7.49, "18063220"),
         ("Higiene e Beleza", "Cotonete Johnson's 75 Unidades", 5.99, "33051000"),
         ("Limpeza", "Saponáceo Cremoso Cif 450ml", 9.49, "34022000"),
         ]
REGRA_CAT = {c[0]: c[2] for c in CATEGORIAS}
UNIDADE_CAT = {c[0]: c[3] for c in CATEGORIAS}
for cat, desc, preco, ncm in EXTRA:
    if len(produtos) >= 300:
        break
    produtos.append(dict(id=proximo, cat=cat, desc=desc, preco=preco, ncm=ncm, regra=REGRA_CAT[cat],
                         unidade=1 if UNIDADE_CAT[cat] == 2 else UNIDADE_CAT[cat], balanca=None))
    proximo += 1
assert len(produtos) == 300, len(produtos)
por_desc = {p["desc"]: p for p in produtos}
assert len(por_desc) == 300, "duplicated descriptions"

# Makers' GS1 prefixes (789 = Brazil), one per leading word of the description.
fabricante = {}
sequencia = {}
COM_FOTO = set()
for p in produtos:
    i = p["id"]
    marca = p["desc"].split()[0]
    fabricante.setdefault(marca, "%04d" % (1000 + 37 * len(fabricante)))
    sequencia[marca] = sequencia.get(marca, 0) + 1
    barra = ""
    if p["balanca"] is None and p.get("kit") is None and p["cat"] != "Lanchonete":
        barra = ean13("789" + fabricante[marca] + "%05d" % (sequencia[marca] * 7 + i % 100))
    p["barra"] = barra
    custo = money(p["preco"] * rnd.uniform(0.55, 0.75))
    p["custo"] = custo
    un = p["unidade"]
    sigla = dict((u[0], u[2]) for u in UNIDADES)[un]
    cest = CEST_DO_NCM.get(p["ncm"]) if p["regra"] == 2 else None
    row = {
        "pro_idpk": i, "pro_empresa_idpk": EMPRESA, "pro_descricao": p["desc"],
        "pro_codigo_interno": p["balanca"][0] if p["balanca"] else i, "pro_tipo": "K" if p.get("kit") else "S",
        "pro_sku": "SKU-%05d" % i, "pro_cod_barra": barra, "pro_data_cadastro": CADASTRO,
        "pro_preco_custo": custo, "pro_custo_medio": custo,
        "pro_markup_venda": round((p["preco"] / custo - 1) * 100, 4), "pro_preco_venda": p["preco"],
        "pro_preco_minimo": 0.0, "pro_peso_liquido": 0.0, "pro_peso_bruto": 0.0,
        "pro_controlar_estoque": 0 if p["cat"] == "Lanchonete" else 1, "pro_permite_estoque_negativo": 1,
        "pro_permite_mudar_preco": 1, "pro_permite_venda_fracionada": 1 if un == 2 else 0,
        "pro_estoque_minimo": 5.0, "pro_observacao": "", "pro_exibir_catalogo": 1,
        # The counter sells the products whose pro_inativo is 1 (the column names the sellable state).
        "pro_inativo": 1,
        "pro_favorito": 1 if i % 23 == 0 else 0, "pro_usa_balanca": 1 if p["balanca"] else 0,
        "pro_balanca_validade": 1 if p["balanca"] else 0,
        "pro_balanca_validade_dias": p["balanca"][1] if p["balanca"] else 1,
        "pro_produto_origem_codigo": 1 if ("Casillero" in p["desc"] or "Johnnie" in p["desc"] or "Old Parr" in p["desc"]) else 0,
        "pro_produto_categoria_idpk": CAT_ID[p["cat"]], "pro_produto_unidade_idpk": un,
        "pro_ncm": p["ncm"], "pro_ncm_descricao": NCMS[p["ncm"]], "pro_ncm_status": "V",
        "pro_produto_tipo_codigo": "00", "pro_produto_cest_codigo": cest or "",
        "pro_produto_regra_fiscal_idpk": p["regra"], "pro_fiscal_ceantrib": barra, "pro_fiscal_utrib": sigla,
        "pro_fiscal_qtrib": 1.0, "pro_ultima_alteracao": STAMP,
    }
    put("produto", row)
    put("produto_estoque", {"pre_idpk": i, "pre_empresa_idpk": EMPRESA, "pre_produto_idpk": i,
                            "pre_estoque_inicial": 100.0, "pre_estoque_atual": float(rnd.randint(0, 240)),
                            "pre_estoque_reservado": 0.0, "pre_estoque_disponivel": 0.0,
                            "pre_ultima_alteracao": STAMP})
    if i % 10 == 1 or p.get("kit") or p["cat"] == "Lanchonete":
        COM_FOTO.add(i)
for t in tables["produto_estoque"]:
    t["pre_estoque_disponivel"] = t["pre_estoque_atual"]

# Pictures served by the sandbox under /arquivos/produto_fotos/<name>.
for i in sorted(COM_FOTO):
    put("produto_foto", {"prf_idpk": i, "prf_empresa_idpk": EMPRESA, "prf_produto_idpk": i,
                         "prf_foto_path": "/arquivos/produto_fotos/produto_%d.png" % i, "prf_descricao": "Foto principal",
                         "prf_ultima_alteracao": STAMP, "prf_foto_principal": 1})

# Boxes of 6 and 12 of drinks and some shelf items; barcodes of their own (box GTIN).
pacote = 1
for p in produtos:
    if not p["barra"] or p["cat"] not in ("Bebidas", "Bebidas Alcoólicas", "Limpeza", "Frios e Laticínios"):
        continue
    if p["id"] % 2:
        continue
    for mult, tipo, valor in ((6, 1, 0.0), (12, 3, 5.0)):
        put("produto_pacote_barra", {
            "pcb_idpk": pacote, "pcb_empresa_idpk": EMPRESA, "pcb_produto_idpk": p["id"], "pcb_produto_unidade_idpk": 3,
            "pcb_multiplicador": float(mult), "pcb_cod_barra": ean13("789" + "9%03d" % (p["id"] % 1000) + "%05d" % (mult * 1000 + pacote)),
            "pcb_descricao": "Caixa com %d" % mult, "pcb_tipo_preco": tipo, "pcb_valor": valor,
            "pcb_volume_qtde": 1, "pcb_peso_liquido": 0.0, "pcb_peso_bruto": 0.0, "pcb_ultima_alteracao": STAMP})
        pacote += 1

composicao = 1
for p in produtos:
    for ordem, (parte, qtde) in enumerate(p.get("kit") or [], start=1):
        filho = por_desc[parte]
        put("produto_composicao", {"prc_idpk": composicao, "prc_empresa_idpk": EMPRESA, "prc_produto_pai_idpk": p["id"],
                                   "prc_produto_filho_idpk": filho["id"], "prc_data_insercao": "15/01/2026 09:00:00",
                                   "prc_ordem": ordem, "prc_quantidade": float(qtde), "prc_tipo": 1,
                                   "prc_rateio_percentual": 0.0, "prc_perda_percentual": 0.0,
                                   "prc_ultima_alteracao": STAMP})
        composicao += 1
# Shares of the kit's price by the parts' own prices.
for p in produtos:
    if not p.get("kit"):
        continue
    linhas = [r for r in tables["produto_composicao"] if r["prc_produto_pai_idpk"] == p["id"]]
    total = sum(por_desc[parte]["preco"] * q for parte, q in p["kit"])
    acumulado = 0.0
    for n, (r, (parte, q)) in enumerate(zip(linhas, p["kit"])):
        share = round(por_desc[parte]["preco"] * q / total * 100, 4) if n < len(linhas) - 1 else round(100 - acumulado, 4)
        acumulado += share
        r["prc_rateio_percentual"] = share

# Add-on groups: selection 1 is a quantity stepper (or a check box when the item does not accept
# several), 2 a single choice; price 1 adds the lines, 3 their average, 4 the dearest line; order 1 by
# insertion, 2 by name, 3 by price.
# (id, name, details, mandatory, selection, min, max, price type, order, accepts several, items)
GRUPOS = [
    ("A0000000000000000000000000000001", "Adicionais", "Turbine o seu lanche", "N", 1, 0, 5, 1, 1, "S",
     [("Bacon", 4.00), ("Ovo", 2.50), ("Queijo Extra", 3.00), ("Hambúrguer Extra", 7.00)]),
    ("A0000000000000000000000000000002", "Ponto da carne", "Escolha como prefere", "S", 2, 1, 1, 1, 1, "N",
     [("Mal passado", 0.0), ("Ao ponto", 0.0), ("Bem passado", 0.0)]),
    ("A0000000000000000000000000000003", "Molhos", "Escolha até 3 molhos", "N", 1, 0, 3, 1, 2, "N",
     [("Maionese Verde", 0.0), ("Barbecue", 1.00), ("Mostarda e Mel", 1.00), ("Ketchup", 0.0)]),
    ("A0000000000000000000000000000004", "Complementos do açaí", "Monte o seu açaí", "S", 1, 1, 4, 1, 3, "S",
     [("Granola", 2.00), ("Leite em Pó", 2.50), ("Banana", 1.50), ("Morango", 3.00), ("Paçoca", 2.00)]),
    ("A0000000000000000000000000000005", "Recheio da tapioca", "Escolha um recheio", "S", 2, 1, 1, 4, 1, "N",
     [("Queijo Coalho", 0.0), ("Frango com Catupiry", 3.00), ("Carne Seca", 5.00), ("Coco com Leite Condensado", 2.00)]),
]
GRUPOS_DO_PRODUTO = {
    "X-Burguer": [0, 1, 2], "X-Salada": [0, 1, 2], "X-Bacon": [0, 1, 2], "X-Tudo": [0, 1, 2],
    "Cachorro-Quente Completo": [0, 2], "Açaí na Tigela 500ml": [3], "Tapioca Recheada": [4],
}
for n, (gid, nome, det, obrig, sel, qmin, qmax, tipo_preco, ordem, _aceita, _itens) in enumerate(GRUPOS, start=1):
    put("produto_adicional", {"pra_idpk": gid, "pra_empresa_idpk": EMPRESA,
                              "pra_data_insercao": "15/01/2026 09:%02d:00" % n, "pra_status": 1, "pra_nome": nome,
                              "pra_detalhes": det, "pra_tipo_preco": tipo_preco, "pra_obrigatorio": obrig,
                              "pra_tipo_selecao": sel, "pra_quantidade_minima": qmin, "pra_quantidade_maxima": qmax,
                              "pra_ordenacao": ordem, "pra_ultima_alteracao": STAMP})
item = 1
for desc, grupos in GRUPOS_DO_PRODUTO.items():
    for g in grupos:
        gid, aceita, itens = GRUPOS[g][0], GRUPOS[g][9], GRUPOS[g][10]
        for ordem, (nome, valor) in enumerate(itens):
            put("produto_adicional_item", {"pai_idpk": "B%031d" % item, "pai_empresa_idpk": EMPRESA,
                                           "pai_data_insercao": "15/01/2026 10:%02d:00" % ordem,
                                           "pai_produto_idpk": por_desc[desc]["id"],
                                           "pai_produto_adicional_idpk": gid, "pai_status": 1, "pai_nome": nome,
                                           "pai_detalhes": "", "pai_imagem": "", "pai_valor_unitario": valor,
                                           "pai_aceita_multiplos": aceita, "pai_ultima_alteracao": STAMP})
            item += 1

# Price tables: wholesale (+0 with exceptions) and staff (10% off) with exceptions.
put("tabela_preco", {"tap_idpk": 1, "tap_empresa_idpk": EMPRESA, "tap_descricao": "Atacado", "tap_tipo_variacao": 2,
                     "tap_percentual": 5.0, "tap_ultima_alteracao": STAMP})
put("tabela_preco", {"tap_idpk": 2, "tap_empresa_idpk": EMPRESA, "tap_descricao": "Funcionários",
                     "tap_tipo_variacao": 2, "tap_percentual": 10.0, "tap_ultima_alteracao": STAMP})
excecao = 1
for tabela, alvo in ((1, [1001, 1003, 1023, 1024, 1043]), (2, [1001, 1005, 1069, 1077])):
    for n, pid in enumerate(alvo):
        preco = next(p["preco"] for p in produtos if p["id"] == pid)
        tipo = 1 if n % 2 == 0 else 4
        put("tabela_preco_excecao", {"tpe_idpk": excecao, "tpe_empresa_idpk": EMPRESA, "tpe_tabela_preco_idpk": tabela,
                                     "tpe_produto_idpk": pid, "tpe_tipo_preco": tipo,
                                     "tpe_preco": money(preco * 0.85) if tipo == 1 else 12.0,
                                     "tpe_ultima_alteracao": STAMP})
        excecao += 1
pcb_caixa = next(r for r in tables["produto_pacote_barra"] if r["pcb_multiplicador"] == 12.0)
put("tabela_preco_excecao", {"tpe_idpk": excecao, "tpe_empresa_idpk": EMPRESA, "tpe_tabela_preco_idpk": 1,
                             "tpe_produto_idpk": pcb_caixa["pcb_produto_idpk"],
                             "tpe_produto_pacote_barra_idpk": pcb_caixa["pcb_idpk"], "tpe_tipo_preco": 4,
                             "tpe_preco": 8.0, "tpe_ultima_alteracao": STAMP})

# Fiscal price table (base of the retained tax) for some drinks.
put("fiscal_tabela_preco", {"ftp_idpk": 1, "ftp_empresa_idpk": EMPRESA, "ftp_descricao": "Pauta fiscal de bebidas SP",
                            "ftp_ultima_alteracao": STAMP})
for n, p in enumerate([p for p in produtos if p["cat"] == "Bebidas Alcoólicas"][:6], start=1):
    put("fiscal_tabela_preco_produto", {"tpp_idpk": n, "tpp_fiscal_tabela_preco_idpk": 1, "tpp_produto_idpk": p["id"],
                                        "tpp_valor": money(p["preco"] * 1.1), "tpp_ultima_alteracao": STAMP})

# ---------------------------------------------------------------- finance
put("financeiro_banco", {"fba_idpk": 1, "fba_nome": "Banco do Brasil S.A.", "fba_codigo_banco": "001",
                         "fba_cobranca_homologada": 1, "fba_retorno_tipo": 1, "fba_logotipo": "", "fba_ultima_alteracao": STAMP})
put("financeiro_banco", {"fba_idpk": 2, "fba_nome": "Itaú Unibanco S.A.", "fba_codigo_banco": "341",
                         "fba_cobranca_homologada": 1, "fba_retorno_tipo": 1, "fba_logotipo": "", "fba_ultima_alteracao": STAMP})
CONTAS = [(1, "C", "Caixa da loja", 500.0), (2, "B", "Banco do Brasil - conta movimento", 15230.45),
          (3, "P", "Conta digital - PIX e boletos", 3480.10), (4, "B", "Itaú - cartões", 8120.00)]
for idpk, tipo, desc, saldo in CONTAS:
    put("financeiro_conta", {"fco_idpk": idpk, "fco_empresa_idpk": EMPRESA, "fco_tipo": tipo, "fco_descricao": desc,
                             "fco_saldo_atual": saldo, "fco_saldo_inicial": 0.0, "fco_saldo_inicial_data": "01/01/2026",
                             "fco_ultima_alteracao": STAMP})
put("financeiro_conta_banco", {"fcb_idpk": 1, "fcb_empresa_idpk": EMPRESA, "fcb_financeiro_conta_idpk": 2,
                               "fcb_financeiro_banco_idpk": 1, "fcb_financeiro_banco_numero": "001",
                               "fcb_financeiro_banco_retorno_tipo": 1, "fcb_titular_documento": "11222333000181",
                               "fcb_pessoa_tipo": "J", "fcb_agencia": "1234", "fcb_agencia_digito": "5",
                               "fcb_conta": "56789", "fcb_conta_digito": "0", "fcb_conta_tipo": "CC",
                               "fcb_juros_mensal": 1.0, "fcb_multa": 2.0, "fcb_instrucao": "Não receber após 30 dias do vencimento.",
                               "fcb_ultima_alteracao": STAMP})
put("financeiro_conta_banco", {"fcb_idpk": 2, "fcb_empresa_idpk": EMPRESA, "fcb_financeiro_conta_idpk": 4,
                               "fcb_financeiro_banco_idpk": 2, "fcb_financeiro_banco_numero": "341",
                               "fcb_financeiro_banco_retorno_tipo": 1, "fcb_titular_documento": "11222333000181",
                               "fcb_pessoa_tipo": "J", "fcb_agencia": "0501", "fcb_agencia_digito": "",
                               "fcb_conta": "12345", "fcb_conta_digito": "6", "fcb_conta_tipo": "CC",
                               "fcb_ultima_alteracao": STAMP})
put("financeiro_conta_ziridov", {"fcp_idpk": 1, "fcp_empresa_idpk": EMPRESA, "fcp_financeiro_conta_idpk": 3,
                                 "fcp_pix_usar": 1, "fcp_pix_status": "ATIVO", "fcp_boleto_usar": 1,
                                 "fcp_boleto_status": "ATIVO", "fcp_ultima_alteracao": STAMP})
# Card machines (smart POS).
for idpk, desc, conta in ((1, "Maquininha Caixa 01", 2), (2, "Maquininha Caixa 02", 2)):
    put("financeiro_banco_pos", {"fbp_idpk": idpk, "fbp_empresa_idpk": EMPRESA, "fbp_financeiro_conta_banco_idpk": conta - 1,
                                 "fbp_status": 1, "fbp_descricao": desc, "fbp_auth_email": "pos%d@mercadoexemplo.com.br" % idpk,
                                 "fbp_auth_senha": "pos%d" % idpk, "fbp_marcadores": "CAIXA%02d" % idpk,
                                 "fbp_ultima_alteracao": STAMP})
CATEG_FIN = [(1, "Vendas de mercadorias", "1.01", "RECEITA"), (2, "Vendas de serviços", "1.02", "RECEITA"),
             (3, "Recebimento de clientes", "1.03", "RECEITA"), (4, "Compra de mercadorias", "2.01", "DESPESA"),
             (5, "Despesas com pessoal", "2.02", "DESPESA"), (6, "Aluguel e condomínio", "2.03", "DESPESA"),
             (7, "Energia elétrica e água", "2.04", "DESPESA"), (8, "Tarifas bancárias", "2.05", "DESPESA"),
             (9, "Suprimento de caixa", "3.01", "RECEITA"), (10, "Sangria de caixa", "3.02", "DESPESA")]
for idpk, d, seq, tipo in CATEG_FIN:
    put("financeiro_categoria", {"fca_idpk": idpk, "fca_empresa_idpk": EMPRESA, "fca_descricao": d, "fca_sequencia": seq,
                                 "fca_tipo": tipo, "fca_considerar_dre": 1, "fca_competencia_padrao_dre": 1,
                                 "fca_ultima_alteracao": STAMP})
for idpk, d in ((1, "À vista"), (2, "30 dias"), (3, "30/60 dias"), (4, "30/60/90 dias"), (5, "Entrada + 30 dias")):
    put("condicao_pagamento", {"cop_idpk": idpk, "cop_empresa_idpk": EMPRESA, "cop_condicao_pagamento": d,
                               "cop_ultima_alteracao": STAMP})

# Payment forms: one of each classification the counter knows (6 and 77 are never offered).
FORMAS = [(1, "Dinheiro", 1, 1, 1, 0, "N"), (2, "Cheque", 2, 1, 1, 0, "N"),
          (3, "Cartão de Crédito", 3, 2, 12, 30, "S"), (4, "Cartão de Débito (integrado)", 4, 2, 1, 0, "S"),
          (5, "Crediário", 5, 1, 6, 30, "N"), (6, "Carteira Digital", 6, 1, 1, 0, "N"),
          (7, "PIX na Maquininha", 7, 2, 1, 0, "S"), (8, "Vale-Alimentação", 10, 2, 1, 0, "S"),
          (9, "Boleto Bancário", 15, 2, 6, 30, "S"), (10, "Depósito Bancário", 16, 2, 1, 0, "N"),
          (11, "PIX QR Code", 17, 3, 1, 0, "S"), (12, "Transferência Bancária", 18, 2, 1, 0, "N"),
          (13, "Programa de Fidelidade", 19, 1, 1, 0, "N"), (14, "PIX Parcelado", 66, 3, 6, 30, "S"),
          (15, "Link de Pagamento", 77, 3, 1, 0, "S"), (16, "Vale-Crédito", 88, None, 1, 0, "N"),
          (17, "Outros", 99, 1, 1, 0, "N"), (18, "Cartão de Crédito (manual)", 3, 4, 12, 30, "N"),
          # Debit and PIX paid on a machine outside the program, recorded as received.
          (19, "Cartão de Débito", 4, 4, 1, 0, "N"), (20, "PIX", 17, 3, 1, 0, "N")]
for idpk, d, cls, conta, parcelas, dias, integrada in FORMAS:
    put("forma_pagamento", {"fop_idpk": idpk, "fop_empresa_idpk": EMPRESA, "fop_financeiro_conta_idpk": conta,
                            "fop_descricao": d, "fop_classificacao": cls, "fop_numero_maximo_parcelas": parcelas,
                            "fop_dias_intervalo": dias, "fop_status": 1, "fop_cobranca_integrada": integrada,
                            "fop_ultima_alteracao": STAMP})

# ---------------------------------------------------------------- customers
for idpk, d in ((1, "Centro"), (2, "Zona Sul"), (3, "Zona Norte")):
    put("cliente_regiao", {"clr_idpk": idpk, "clr_empresa_idpk": EMPRESA, "clr_descricao": d, "clr_usartabelapreco": 0,
                           "clr_ultima_alteracao": STAMP})
NOMES = ["Ana", "Bruno", "Camila", "Diego", "Eduarda", "Felipe", "Gabriela", "Henrique", "Isabela", "João",
         "Larissa", "Lucas", "Mariana", "Mateus", "Natália", "Otávio", "Paula", "Rafael", "Sabrina", "Thiago",
         "Vanessa", "Vinícius", "Beatriz", "Gustavo", "Letícia", "Pedro", "Renata", "Rodrigo", "Tatiane", "Leonardo"]
SOBRENOMES = ["Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima", "Gomes",
              "Costa", "Ribeiro", "Martins", "Carvalho", "Almeida", "Lopes", "Soares", "Fernandes", "Vieira", "Barbosa"]
EMPRESAS = [("Padaria Pão Dourado Ltda", "Padaria Pão Dourado"), ("Restaurante Sabor da Terra Ltda", "Sabor da Terra"),
            ("Lanchonete Esquina do Lanche ME", "Esquina do Lanche"), ("Bar e Petiscaria Boa Vista Ltda", "Bar Boa Vista"),
            ("Escola Infantil Pequeno Príncipe Ltda", "Pequeno Príncipe"), ("Clínica Veterinária Amigo Fiel Ltda", "Amigo Fiel"),
            ("Hotel Estrela do Sul Ltda", "Hotel Estrela do Sul"), ("Construtora Alicerce Forte Ltda", "Alicerce Forte"),
            ("Salão de Beleza Bela Arte ME", "Bela Arte"), ("Academia Corpo em Forma Ltda", "Corpo em Forma")]
RUAS = ["Rua Augusta", "Rua da Consolação", "Avenida Brigadeiro Faria Lima", "Rua Oscar Freire", "Rua Vergueiro",
        "Avenida Rebouças", "Rua Teodoro Sampaio", "Rua Haddock Lobo", "Avenida Ibirapuera", "Rua dos Pinheiros"]
BAIRROS = ["Consolação", "Jardins", "Pinheiros", "Vila Mariana", "Moema", "Liberdade", "Bela Vista", "Perdizes"]
for n in range(1, 51):
    cli = 5000 + n
    pes = 6000 + n
    juridica = n > 40
    if juridica:
        razao, fantasia = EMPRESAS[n - 41]
        doc = cnpj("%08d0001" % (10203040 + n * 1371))
        nasc = "%02d/%02d/%d" % (1 + n % 28, 1 + n % 12, 1995 + n % 20)
    else:
        razao = "%s %s %s" % (NOMES[(n - 1) % 30], SOBRENOMES[(n * 7) % 20], SOBRENOMES[(n * 3 + 5) % 20])
        fantasia = ""
        doc = cpf("%09d" % (123456000 + n * 7919))
        nasc = "%02d/%02d/%d" % (1 + n % 28, 1 + (n * 5) % 12, 1960 + n % 40)
    cid = CIDADES[n % 13][0] if n % 4 else 3550308
    put("pessoa", {"pes_idpk": pes, "pes_empresa_idpk": EMPRESA, "pes_tipo_pessoa": "J" if juridica else "F",
                   "pes_nome_razaosocial": razao, "pes_nome_fantasia": fantasia, "pes_cnpj_cpf": doc,
                   "pes_ie_rg": "" if not juridica else "ISENTO", "pes_crt": 1 if juridica else None,
                   "pes_data_nascimento_abertura": nasc, "pes_sexo": "" if juridica else ("F" if n % 2 else "M"),
                   "pes_observacoes": "", "pes_ultima_alteracao": STAMP})
    put("cliente", {"cli_idpk": cli, "cli_empresa_idpk": EMPRESA, "cli_pessoa_idpk": pes,
                    "cli_clienteregiao_idpk": 1 + n % 3, "cli_tabela_preco_idpk": 1 if juridica else None,
                    "cli_tabela_preco": "Atacado" if juridica else "", "cli_indicadorie": 9,
                    "cli_consumidorfinal": 1, "cli_renda": 0.0 if juridica else float(2000 + 150 * n),
                    "cli_limite": float(500 + 100 * (n % 10)), "cli_status": 1 if n % 17 == 0 else 0,
                    "cli_moradia": 0, "cli_situacaocadastro": 0, "cli_datacadastro": "%02d/%02d/2025" % (1 + n % 28, 1 + n % 12),
                    "cli_fiscal_perfil": 0, "cli_ultima_alteracao": STAMP})
    cidade = next(c for c in CIDADES if c[0] == cid)
    put("endereco", {"end_idpk": 7000 + n, "end_empresa_idpk": EMPRESA, "end_pessoa_idpk": pes, "end_cidade_idpk": cid,
                     "end_pais_idpk": 1058, "end_pais": "BRASIL", "end_descricao": "Principal",
                     "end_logradouro": RUAS[n % 10], "end_numero": str(100 + n * 13), "end_complemento": "" if n % 3 else "Apto %d" % (10 + n),
                     "end_bairro": BAIRROS[n % 8], "end_cep": "0%07d" % (1300000 + n * 1111) if cidade[2] == "SP" else "%08d" % (20000000 + n * 1111),
                     "end_principal": 1, "end_tipogeral": 1, "end_tipoentrega": 1, "end_tipocorrespondencia": 1,
                     "end_ultima_alteracao": STAMP})
    put("telefone", {"tel_idpk": 8000 + n, "tel_empresa_idpk": EMPRESA, "tel_pessoa_idpk": pes, "tel_descricao": "Celular",
                     "tel_telefone": "119%08d" % (70000000 + n * 104729 % 29999999), "tel_principal": 1,
                     "tel_ultima_alteracao": STAMP})
    if n % 5:
        local = razao.split()[0].lower() + "." + razao.split()[-1].lower()
        local = local.translate(str.maketrans("áâãàéêíóôõúç", "aaaaeeiooouc"))
        put("email", {"ema_idpk": 9000 + n, "ema_empresa_idpk": EMPRESA, "ema_pessoa_idpk": pes, "ema_descricao": "Principal",
                      "ema_email": "%s%d@exemplo.com.br" % (local, n), "ema_principal": 1, "ema_geral": 1, "ema_comercial": 0,
                      "ema_financeiro": 1 if juridica else 0, "ema_documentos_fiscais": 1, "ema_ultima_alteracao": STAMP})
    if n % 10 == 0:
        put("cliente_usuario", {"clu_empresa_idpk": EMPRESA, "clu_cliente_idpk": cli, "clu_usuario_idpk": 103,
                                "clu_usuario": "Marcos Vinícius Ramos"})

# ---------------------------------------------------------------- settings and personalisation
fonte = open(os.path.join(ROOT, "src", "core", "classe_parametros_schema.cpp"), encoding="utf-8").read()
esquema = json.loads(re.search(r'R"JSON\((.*?)\)JSON"', fonte, re.S).group(1))


def definir(no, nome, valor):
    """Sets the value of the setting `nome` wherever it stands in the settings tree."""
    if isinstance(no, dict):
        if no.get("name") == nome:
            no["value"] = valor
        for v in no.values():
            definir(v, nome, valor)
    elif isinstance(no, list):
        for v in no:
            definir(v, nome, valor)


# The sample shop has a supervisor password, so that its prompt can be seen (the README names it).
definir(esquema, "senha_supervisor", "4321")
# ... and controls its cash register with the blind closing, so that the register's screens are reached.
definir(esquema, "controlar_caixa", "S")
definir(esquema, "fechamento_cego_caixa", "S")
put("sistema_integrado_parametro", {"sip_idpk": 1, "sip_empresa_idpk": EMPRESA, "sip_dispositivo_sistema_integrado_idpk": 1,
                                    "sip_dispositivo_idpk": None, "sip_dados": esquema, "sip_ultima_alteracao": STAMP})
put("sistema_integrado_parametro", {"sip_idpk": 2, "sip_empresa_idpk": FILIAL, "sip_dispositivo_sistema_integrado_idpk": 1,
                                    "sip_dispositivo_idpk": None, "sip_dados": esquema, "sip_ultima_alteracao": STAMP})
put("personalizacao", {"per_idpk": "C0000000000000000000000000000001", "per_empresa_idpk": EMPRESA, "per_usuario_idpk": None,
                       "per_data_insercao": "15/01/2026 09:00:00", "per_referencia": "KORVESSA_LOCAL_PRODUTO_PRECO_ZERADO",
                       "per_valor": "N", "per_ultima_alteracao": STAMP})
put("personalizacao", {"per_idpk": "C0000000000000000000000000000002", "per_empresa_idpk": EMPRESA, "per_usuario_idpk": None,
                       "per_data_insercao": "15/01/2026 09:00:00", "per_referencia": "KORVESSA_LOCAL_BANNER_VENDA",
                       "per_valor": [{"url": "/arquivos/banner/banner_1.png"}, {"url": "/arquivos/banner/banner_2.png"}],
                       "per_ultima_alteracao": STAMP})

for name in list(os.listdir(HERE)):
    if name.endswith(".json"):
        os.remove(os.path.join(HERE, name))
for table, rows in sorted(tables.items()):
    with open(os.path.join(HERE, table + ".json"), "w", encoding="utf-8") as out:
        out.write("[\n")
        out.write(",\n".join(json.dumps(r, ensure_ascii=False) for r in rows))
        out.write("\n]\n")
print("%d tables, %d rows" % (len(tables), sum(len(r) for r in tables.values())))
