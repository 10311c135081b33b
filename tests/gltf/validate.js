// Checks glTF files with the Khronos glTF validator (the npm package
// gltf-validator) and prints one summary line a file, with every error and
// warning under it. Exit status: 0 when no file has an error or a warning
// (infos and hints are fine), 1 when one has, 2 when the validator or a
// file cannot be read.
//
// usage: node validate.js NODE_MODULES FILE...
'use strict';

const fs = require('fs');
const path = require('path');

const Severity = ['error', 'warning', 'info', 'hint'];

async function validate(validator, file) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0, // report them all
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  for (const issue of issues.messages) {
    console.log(`  ${Severity[issue.severity]} ${issue.code} at ${issue.pointer || '/'}: ${issue.message}`);
  }
  return issues.numErrors + issues.numWarnings === 0;
}

async function main() {
  const [modules, ...files] = process.argv.slice(2);
  if (!modules || files.length === 0) {
    console.error('usage: node validate.js NODE_MODULES FILE...');
    return 2;
  }
  let validator;
  try {
    validator = require(path.resolve(modules, 'gltf-validator'));
  } catch (error) {
    console.error(`validate.js: no glTF validator in ${modules} (scripts/install-deps --test installs it): ` +
                  error.message);
    return 2;
  }
  console.log(`glTF validator ${validator.version()}`);
  let clean = true;
  for (const file of files) {
    clean = (await validate(validator, file)) && clean;
  }
  return clean ? 0 : 1;
}

main().then((status) => { process.exitCode = status; },
            (error) => { console.error(`validate.js: ${error.message || error}`); process.exitCode = 2; });
