"""What an unedited to_bytes, and to_bytes after one small edit, wrote for
each deck of the shared corpus, and the error of each deck refused, as
recorded before opening and writing were spread over threads. Any change
to these bytes or texts is a change of behaviour, not of speed."""

# Deck file name -> (SHA-256 of the unedited to_bytes, SHA-256 after the edit).
WRITTEN = {
    '45541_Footer.pptx': (
        '5e1fa6b76d410861f5b5025fe1e835ae4eff0259cc4caeeca89be18b5df3af7d',
        '7447448312859ca6b7e074210cb57d178f49ab1ea5f299ab59be1d9b52384574'),
    '45541_Header.pptx': (
        '541633dd1eabf91e84659aa5040afa8288187d1d20253b403ca16262a1aa263d',
        '3107866e50293b03e13f7ff68db0f08b1a50e123687dbebcc95176eb2371cff6'),
    '45545_Comment.pptx': (
        '843ec92c785f40790a4538c746d518d99274c41b27508a5d3f56cf24755dd1d2',
        'a53455d14a773d134bb6bb4c80fc2b7f503de5af2510bd672bc330166583e1a2'),
    '51187.pptx': (
        '0c4e5e56d87149d91a3129144690d876bf8dc84952f24875dfa36d8d70f5c42f',
        '83cb561588b428532fa8a5aff42ca356d81b0fbc1a2c4ce7b67c6cf3c84aef50'),
    '54542_cropped_bitmap.pptx': (
        '91b35a77487e8c1be13cc3b535bcc431bd3184e572cde01e160fa067a8b2218e',
        '578a11db450606a217bf6511310f920e4f8e5538550da8303306580ea171d0e7'),
    '56812.pptx': (
        '3c34fe0d597c101b495bb20432d35b04eff8521c03984d3e8811e79a6f1bfeb6',
        'dccde5bbbc17cfa56e09fd596314fcc8a0b3fcb2a3a1ce9a2a02ac850d513318'),
    '60810.pptx': (
        '800be15267265f597fee35601fcc5adaceee4f769260fa336ac41ff067ec8077',
        '24dcab0edc4d0ce46fcc80a31eee74ff8e28b08b8a4029aeb1b73a4b3fefcf9a'),
    '61515.pptx': (
        'd2fe88e4153accd767e88c86f1ff7bd14ef4a7364843d195297523ae4e7167c3',
        'ae3a3ef83c01ac46669bd92b47aabe56e12caca67cd3df0b1414ef0bb0eb4dc0'),
    '63200.pptx': (
        'f0854655e223fee1fc4b5182f877df52bce0c29e3be82108ead5afcdb0e9024a',
        '72958956b51c7acb885ad4e0079dd470ca7f18b7e21a8db379c95dc8fe00817f'),
    'EmbeddedAudio.pptx': (
        '8dd24096d52157a60c25c1a4a13c6e3a0eb8a116e873b8811f9f8e6fdbf87d37',
        'f899ec1b1240f47d6bf589c9b6e17e463a6b2d9bfd8c1a222008f11a4f78f744'),
    'EmbeddedVideo.pptx': (
        '2aa84804f2f0e68871021fe6e6ce3b33d110c5553fc6591d2e6d6644288f25e0',
        '04429413cc067339793722cad39b59310af0abf9e6538edd66e8ac57166e52e7'),
    'OverlappingRelations.pptx': (
        '661af7e6b177ddc3c0312ba5c578e56dacfe143b575a2ab5af159636d918c398',
        '1d4f0d50e3ec005bdb6d3e0dcc142f4fb104fda95a9d608ed41dea92128b1912'),
    'PPT2016withComment.pptx': (
        '1254b98a591974a5b82ebda79d268791fcd6fb7731f224eed1ae864745b0e915',
        '8a6ae4a457c8f5ec3cf4529847ee16864049aff01b25aceae0ccd2a59c4e6d3e'),
    'PPTWithAttachments.pptm': (
        '13bcdb816b915982652d61b3e10e7ae815818ffd1dcc9f02d9fe008941fabcd5',
        '5242d146e3b2d4eb2165a9d636b05d99115abb66a00b9895330871d51a749ece'),
    'SampleShow.pptx': (
        'a18c32b4836fe5c270b71cfbfa8582b511739bf4777ebd5890b3c2b74f7946cd',
        'c1b381392b59a92045a64ceda5a047ee77d5c69128720323abedc6ee3a897ea3'),
    'SmartArt.pptx': (
        '729da0b8d7bcfc6fd755b4905693949b35941acb9970f03be06c0b65e56a2405',
        'f7de1c8ff3e049d11f2db5782a5d49d3525859f060096f3c076e9f4aac9e7e54'),
    'WithMaster.pptx': (
        '099cc71bf58ad81178f02286f4cf3b45b5d8e685004682d56bfbd007578ad08e',
        '75a4b043507b4b6c86ffc0f9a9068790403b7cfc3b7f38c37ee17e997d805171'),
    'aascu.org_hbcu_leadershipsummit_cooper_.pptx': (
        'a3cfa8d68329901135d0a301c121e28aec292abf46ac7459cf940f2906811421',
        'ae8ca55c30f8d2706df82797997f92056c1bbacec4d5cd0f83172f856a1c9f4c'),
    'ae.ac.uaeu.faculty_nafaachbili_GeomLec1.pptx': (
        '8ee7342cbc40d912ebd29fc54c89319b41b9e7c2920da4f276fd7caf8ca21efe',
        '6a4da24fe1eeeb40ca98c7aa7989220b6a4d32cc0f5615da2a3d6ee5d060867a'),
    'alterman_security.pptx': (
        'c289f7ab3e5104cc84e2817fb0228f0c46d73cb4d208574adf663cc0e17fb60d',
        'ed412d04c39b550f08e9fb4cf60ff3ce260bb9c9eb012e49b5065fc1e3d05570'),
    'aptia.pptx': (
        '590175763a8c7d94a2b804355c148a55a19a368711120a0192544973fb496913',
        'a3cdaa787e3eeead41e3844ffac834753c3a0c1e1fcb3e30742a35dad9a77dbf'),
    'at.pzp.www_uploads_media_PP_Scheinecker-jdk6error.pptx': (
        '935693102828bc88c82dc797c5aecd699d4542890ad55904ec53632249edea89',
        '99d65583eb37494c58e518725d06c8d9e8cd360bd95cfaf461ca691c7ef4f605'),
    'au.asn.aes.www_conferences_2011_presentations_Fri_20Room4Level4_20930_20Maloney.pptx': (
        '58a8d94ab34c649c5f279a6ee946028727bf843f2109817ba94c4a24426033b4',
        'd11524d203fd690806a81d1343075b058328392880cdc657fd913ae90a2bb9d1'),
    'backgrounds.pptx': (
        '66fcbfcfae00fc78d86414fdd1ce3e994eb3f195f714b8dc999c25326fc78304',
        'f9b3a81d8c33dc9d13e60b398996057d215149436f4523e64a51d7cd9f3dc3cb'),
    'bug54570.pptx': (
        'bcc7eb437e38b4688b857acf6b957fa0098b3afb1a0afaec33d742d30a34c1cc',
        '7a04db4dfb92fc8f3fbd0cca602b246e09be1201cbd63cdb2da6eed320034980'),
    'bug59273.potx': (
        '9615b09cc3c5869f46f596e1f5a751d6a41da183f0a4988fe8b50d1c9f3e36b9',
        '17a10e2a8120d77b8c131fc9705f30d6a648cb876cf1d846a39b3a98751afb25'),
    'bug60499.pptx': (
        '847bb08b81565b2de2d602be6c1b1ca296d384b7d5573aa9126152d3b5c92bc5',
        '6acbd73d1832579ed2847583909991d724ab18e4b2da6c4d5bcacdc253594e37'),
    'bug60715.pptx': (
        '2911c991d9a563508ea4adb63b52878a2e4dcabf44a2c42015e0a0f868b5fa51',
        'c700ed729cb085f212cb1da309a406cd4d7175938d74242bc4ef6582e35fc99f'),
    'bug62513.pptx': (
        '08723604b9a5d1c531a7ec76ab0f3c03062722f0a9aa5a6b390aab471831d7c4',
        'b16bb75b55387448f696894e729569cd7771b8a68eba0d59bd5536b2f2a6c4a9'),
    'bug62736.pptx': (
        '0bcfb1688f40250116ad9e51c1ab8245d73810f1fde173659dc1317dcae513b8',
        'd2db0bde6f73a5c0fb63c2584f9f09174fa165460df407e263abf1539bf609c9'),
    'bug63290.pptx': (
        '2f919523e9818509dd11b85d6fda0b971d82dfdd9106aec3515c31dcf5d1f79e',
        '9b61dc8d106224c98b103079de40f48b3664e5982b08180c7d8a9d361e70f0f0'),
    'bug65228.pptx': (
        'd8fcb8512a480057383cae84e9607abd9b7b318e0cc9be2d5ea8dae43800371c',
        'c6aedd23726e37c2e1a9e32371f015af88d7583226a522399e5b531bbdb0c3ba'),
    'bug65523.pptx': (
        '736944d0ed903cb5335a1a2a535a8fae56e89a771cb60ef73090fb7a603547f1',
        'a9a6984cddc1cef0f5e095d82a0679059eeacd596205b9b659d3d5e39cafdafc'),
    'bug65551.pptx': (
        '7630aca5ba113737aa493da4b3dd265442381974a1a17e351389823088107795',
        'cdbfe1551cff98663a424a89345637d5005cfb9dc7d77ebbb51e7749fd623619'),
    'bug68703.pptx': (
        'ea1b2ba401f7af4b089f9c93d210fd35e9c53229c6f07e5d6270ad3c671e8ebf',
        '729f4f8192a8b8a6171e3765d34101fa1a23e912ce8292c83357b8139e977de7'),
    'ca.ubc.cs.people_emhill_presentations_HowWeRefactor.pptx': (
        'c10da4d51a1a1aa12e8ac6a6e8a7eeefe29f3a0951e738fbfdca4a34470d3a4a',
        '1e45d05cadb887b4d455eaf129863cacecfb7b47754e62ca8307bb3b38494bbf'),
    'chart-picture-bg.pptx': (
        '809b5bb460a5b36a8aa6cf49e2d33a5d618ad8a9962f9b2b56805d50d69b82f6',
        '2c693bd5e01b7a6f87e8dc65ce6aada5c90ec0e913dcfd6ce5609cfe92440349'),
    'chart-texture-bg.pptx': (
        'f6de276e71111aef93fc9a5fc7b16107c5bc7258f246da91784d443f6cc97b89',
        '5dac31f940d5b7fd048cbfa5266b7a03d8e291ac0d350fc3dcff2e001774f6b6'),
    'copy-slide-demo.pptx': (
        'ecc466aa01b136fc9a5f0ed546da66441f590f3c56b221bbba0ebba2d1bbca5a',
        'dbe086efe5917251a452f32a84c0310f2fb93e7f5de41e3279f283d58ad71c53'),
    'customGeo.pptx': (
        'ee353eb4d4bd57760516905aa199b01aaaff1a61e6175889c0ad697db6b6332f',
        'd27ee82198f86d37c480f67833c457f63ea595e43d90254239724c09e50f31ab'),
    'example-bar-chart-template.pptx': (
        '8b76fd3e972f2d3f09a7b6b969f631e51cbfc1067c1829c781f20c890500f648',
        '49078cf5df6a6456998fd73fad15b6191959b8720963cae833865a0ad1cbdfee'),
    'example-pie-chart-template.pptx': (
        'c7730afa35944b93b49fe5e0f27a17fa8ea764178e82317144065b7944dc3c26',
        'eb8ee43c056a5ac8370114f5af4076e176f34dc95c0662e2d272cec15f3b7c3f'),
    'hello-world-signed.pptx': (
        'd76bf0a9ef28c0159988c8ead0254bd0676ca23cebd31beeb8b87ba7fa8ec37a',
        'd73dea75b7711ba575d49349a0f394fc6e48b0ee21c41aa8139b6ec7633b48b2'),
    'highlight-test-case.pptx': (
        'adc34b9e6731a81c5e9b7a412b72e1e1859a1a5028abf5407cbd57801f06d573',
        '0f113546bafe8a997a8dcc2ad09f646428641ee540a08fcf22cc53c0ed59b684'),
    'keyframes.pptx': (
        '729103c8295cda4e38b66df860f1b5445267b6ed403adbf8988b1aa1e57ff9d8',
        '97296ae2712716c53b8c028d90c8a805df7b9f2314dcb3eeaa6cb4065c9c95eb'),
    'layouts.pptx': (
        'e842d1de6c7be98298df65252c760a02f511f56cc99c570b4a0702ec820df94b',
        '33311aa9ee85b091b3f023eccc2129afecb0e0844aeb9f38ed29de2a367ec39e'),
    'minimal-gradient-fill-issue.pptx': (
        '864fec4c3a9f14d3e85ad8ffc9a3489b86e8a94dca049dc2694b558aad613485',
        'a78918c3b30762b5141df6b4087fe6af4c38a128143c8d07c0dff82a5e294b96'),
    'missing-blip-fill.pptx': (
        '0a6c91590f77e01b4ced906b9ccd9acb3f02735e0dec2ac13d168f9c43a63c52',
        'ea03ae6bb450a6559805f877043c8e24214eed0eea34feea538867b49e063580'),
    'ms-office-2010-signed.pptx': (
        '305536506b211c53f84b938dcc612f01f91255c5f1bd4a6819de41a4e3ac6b1d',
        'ae5add0b5fe58c08e448ab8656f4aad68062d172b4547f949c1a78e883e8678e'),
    'pptx2svg.pptx': (
        '428b7cf8ef4e3cf3fe9cb866a3fdc45c937d69cea19919cdfbc0ad9aca675830',
        '909f168184c9cee4c7112fc19570f21c3e11a416ae62b8d399a375313ee70cdc'),
    'present1.pptx': (
        '94014a9b9a401afb99f6631763f5a0f236f4c30febd624dc2c8b90da4043d381',
        'ec720b99f43cb03de8123ca17ddd21a0b76ddbf2023988428cda4a427506b02c'),
    'radar-chart.pptx': (
        '9ed9b105b96738901952b15cf6953b113a911772484f93ee4ae07556949ebcf9',
        'ec5a1145276e7cc38b0f1f6492c6f3e50712039bef2137b7d43f47239ff186fc'),
    'rain.pptx': (
        '6bdd73215b058a543d38727970a07e447bb0e7c0f555d809930b5cf281642c99',
        '59793dc51073cd124d086dee6cb69588d597b9f47af4e0c4e55685fc50e0011b'),
    'sample_pptx_grouping_issues.pptx': (
        '29051e467ecded201a04c97efc88d601ecadb179f0c97369ca86c2b015782b59',
        'b45700f5829210a34a3389bb859840e80f49c776ce305d1e671f0a1723599c18'),
    'scatter-chart.pptx': (
        '1d2f4d7d60cc6c33d0fb6216a36dfd9fbd660b2c59b0ed1bbe0caabe95e41bdd',
        'c9a1c5d878872fdd3c628a2c9693d844e065248ea303ec015d751746250b149e'),
    'shapes.pptx': (
        '8fd295f0e36b2dd28af7af0ca000a19c021f985d02fc9b63a743f12c55903963',
        '2390e8ddc247426bde686ab14636971412d64297fb88eceb3456f5df09e4c8cb'),
    'smartart-simple.pptx': (
        '1fb911baa697d654c5b267acf5a1bcf412bbe198cc2d73434ad93e7136b00822',
        'ed5167524f3591d425503da3863581b403e597e82385508dcdc58b2ccfe6a25a'),
    'stress021.pptx': (
        'ab4c15a2794be5fb4887cb81acf360146eeaeea09dc7f8b62ae92d13b350ba6d',
        '9cc4bb002e4360a6d126486be62e3fee3841f8153a51cf6ca168585723e8e710'),
    'stress022.pptx': (
        '58ff10749ae55945b5c5dc97650c849f6fea913b70272270fde7ac8c75d1d552',
        '06af679eec389461132c9948a71d0ce980b76167874aedb3fb5a2d3e7a5beb24'),
    'table-with-no-theme.pptx': (
        '6df3b527f2dea2a3541c7f3a4489fa7f21df02d69b6dfe42cdd39de14751a0af',
        '7de02b5f8c18152d9d5e593394ba279bb4f98bc9fc5c0c0f677aa8bd78bc9eaa'),
    'table-with-theme.pptx': (
        'b0caf2667c897d30d728c6f2e7d38c9684aa70e2ad3070f54fa41ae3dedb589d',
        '58ae16ef3c444063c0bbddf99deb901454e956446125c8431bcb270cccb893ea'),
    'table_test2.pptx': (
        '54d36822b38752174313195a48fb6928a7373aa33b1eecbd54b4528362d1b6da',
        'b35a340133a88451a98f77a1d172a7ab711f2b55d222bd254cb94ad5ea3decf2'),
    # Edited, its presentation part keeps the bytes it was opened with.
    'template-empty.pptx': (
        '9397df979d9670e311880fc2daf149f13fbe5ac3c7527ccf4df627c35ec314d5',
        'bb6bf9d6571e7b5e3f26a4e1596ec977c11671a62bb26b918588599a0e2ccd0a'),
    'templatePPTWithOnlyOneText.pptx': (
        'f49b0f66cb411debf82012934a82077e34b950748f5a3009b70249ba246bac71',
        '4f62961db0613163d09ccceb2cfcbbe060cea4cd4b77a3c52b4bc35200072f29'),
    'testPPT.ppsm': (
        'f7c875b396ee2fcfa9e77eca6aa1e4466e71209fffb2fc5d13554f18f68583bc',
        '6ddcbe10b92d943c5d81e8f022eba781687889cfb0b128b230903f5eb09ed3d1'),
    'testPPT.pptm': (
        '9dbaa95a678c0bb4865f0b304c001b529294bfcad79df56e59bf061e768b0265',
        'c5e5360dfc0ca3f423dea3471726c59211e59238c7594bc4e651ea88deaee25c'),
    'testPPT.pptx': (
        '78d5bb957da5529c51f44bbb5711b6dbb718752da40d1b333357aa135c73da45',
        '3dbc02f54dfdf60a63427163e858e46b9a7f7066add99b5b9a1bcc403d6ec0df'),
    'themes.pptx': (
        'ab39f0fd8c2bb7252dcb2efb3262e220037ed62305f68b6e75c58bb7271b1286',
        '41a8bcd8b0aa1afbae5abbfb8de604f775084830d1acd8294d929de67a6ac229'),
    'with_japanese.pptx': (
        'e45f2f205b67e28c13a966f415ff35ed8509226bdd54dcf6d4dc7e8611b78e9e',
        'f7d23983a4a181b76529e7767ac0262dac77e346b323409d059c05d775b7058b'),
}

# Deck file name -> (exception class name, message).
REFUSED = {
    'Divino_Revelado.pptx': (
        'PackageError',
        'ZIP error: invalid Zip archive: end of central directory not found'),
    'clusterfuzz-testcase-minimized-POIFuzzer-5205835528404992.pptx': (
        'PackageError',
        'ZIP error: invalid Zip archive: invalid central directory header'),
    'clusterfuzz-testcase-minimized-POIXSLFFuzzer-5463285576892416.pptx': (
        'PackageError',
        'ZIP error: invalid Zip archive: central directory offset out of range'),
    'clusterfuzz-testcase-minimized-POIXSLFFuzzer-6254434927378432.pptx': (
        'PackageError',
        'ZIP error: invalid Zip archive: end of central directory not found'),
}
