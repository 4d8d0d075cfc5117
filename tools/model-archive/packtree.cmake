# Packs a small general model with the tool, prints its tree and checks the
# command-line habits. Run with -DTOOL=<model-archive> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/model)
file(WRITE ${WORK}/model/TarvicSharedData.json [=[
{"type":16,
 "charData":{"data":[{"obj":{"type":6,"id":"metrics","data":[{"code":65,"font":255,"ratio":0.7,"pointSizePct":1.0}]}}]},
 "dicts":{"data":[{"obj":{"type":5,"id":"english","words":["cab","cabin"]}}]}}
]=])
file(WRITE ${WORK}/model/TarvicModel.json [=[
{"type":7,"id":"general",
 "processor":{"type":22,"id":"proc","classifier":{"type":0,"id":"ncm","path":"means","classesNmr":3,"featuresNmr":64,
   "classes":[{"code":65,"font":255},{"code":66,"font":255},{"code":67,"font":255}],
   "featureExtractor":{"type":1,"id":"dh","normalizer":{"type":14,"id":"norm","dim":20,"padding":1,"margin":0.0,
     "useSquaring":false,"useProcessed":true},"blockDim":5,"directions":0},
   "maxError":1000.0,"certainThreshold":0.8,"candidateQualityThreshold":0.2,"classNmr":3}},
 "dictionary":{"type":17,"id":"en","language":1,"dict":"english"},
 "charData":"metrics"}
]=])
# 3 classes of 64 floats: any 768 bytes are a valid means entry.
string(REPEAT "A" 768 means)
file(WRITE ${WORK}/model/means "${means}")

function(run expected_status)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "model-archive ${ARGN}: status ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(0 pack ${WORK}/model ${WORK}/model_general.zzip)
run(0 tree ${WORK}/model_general.zzip)
foreach(line
    [=[charData: CharData "metrics" entries=1]=]
    [=[dicts: WordList "english" words=2]=]
    [=[TarvicModel "general"]=]
    [=[    classifier: NcmClassifier "ncm" path="means" classes=3 features=64]=]
    [=[      featureExtractor: DirectionHistogramFeatures "dh" blockDim=5 bins=4]=]
    [=[        normalizer: CharNormalizer "norm" dim=20 padding=1]=]
    [=[    dict: WordList "english" words=2]=])
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tree lacks \"${line}\":\n${out}")
  endif()
endforeach()

run(0 --help)
string(FIND "${out}" "usage: model-archive pack" at)
if(at EQUAL -1)
  message(FATAL_ERROR "--help prints no usage on standard output")
endif()
run(2 --bogus)
run(2 pack ${WORK}/model)

# A model that fails to load is not written; the message names the folder.
file(WRITE ${WORK}/model/means "short")
run(1 pack ${WORK}/model ${WORK}/refused.zzip)
string(FIND "${err}" "${WORK}/model: TarvicModel does not read" at)
if(at EQUAL -1 OR EXISTS ${WORK}/refused.zzip)
  message(FATAL_ERROR "a refused folder gave:\n${err}")
endif()
