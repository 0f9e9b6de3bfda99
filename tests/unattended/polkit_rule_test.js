// The package's polkit rule run as polkitd runs it: one addRule callback,
// asked about actions with their details. Every case of the table must get
// exactly its answer; anything not granted is left to polkit's defaults.
"use strict";
const fs = require("fs");
const rules = [];
const polkit = {
  Result: { YES: "yes", NO: "no", AUTH_ADMIN: "auth_admin", NOT_HANDLED: null },
  addRule: (rule) => rules.push(rule),
};
new Function("polkit", fs.readFileSync(process.argv[2], "utf8"))(polkit);
function ask(user, id, details) {
  const action = { id, lookup: (key) => details[key] };
  for (const rule of rules) {
    const answer = rule(action, { user });
    if (answer !== null && answer !== undefined) return answer;
  }
  return null;
}
const manage = "org.freedesktop.systemd1.manage-units";
const cases = [
  ["vazazezaduz", manage, { unit: "svcRavlin.service", verb: "stop" }, "yes"],
  ["vazazezaduz", manage, { unit: "svcRavlin.service", verb: "start" }, "yes"],
  ["vazazezaduz", manage, { unit: "FIBSBackupService.service", verb: "stop" }, "yes"],
  ["vazazezaduz", manage, { unit: "FIBSBackupService.service", verb: "start" }, "yes"],
  ["vazazezaduz", manage, { unit: "svcRavlin.service", verb: "restart" }, null],
  ["vazazezaduz", manage, { unit: "svcRavlin.service", verb: "enable" }, null],
  ["vazazezaduz", manage, { unit: "ssh.service", verb: "stop" }, null],
  ["vazazezaduz", manage, { unit: "firebird3.0.service", verb: "stop" }, null],
  ["vazazezaduz", manage, { unit: "svcravlin.service", verb: "stop" }, null],
  ["vazazezaduz", manage, { unit: "svcRavlin.service.d", verb: "stop" }, null],
  ["vazazezaduz", manage, {}, null],
  ["vazazezaduz", "org.freedesktop.systemd1.manage-unit-files", { unit: "svcRavlin.service" }, null],
  ["vazazezaduz", "org.freedesktop.systemd1.reload-daemon", {}, null],
  ["vazazezaduz", "org.freedesktop.login1.power-off", {}, "yes"],
  ["vazazezaduz", "org.freedesktop.login1.power-off-multiple-sessions", {}, "yes"],
  ["vazazezaduz", "org.freedesktop.login1.reboot", {}, null],
  ["vazazezaduz", "org.freedesktop.packagekit.package-install", {}, null],
  ["marko", manage, { unit: "svcRavlin.service", verb: "stop" }, null],
  ["marko", "org.freedesktop.login1.power-off", {}, null],
  ["root", manage, { unit: "svcRavlin.service", verb: "stop" }, null],
];
let passed = 0, failed = 0;
for (const [user, id, details, expected] of cases) {
  const answer = ask(user, id, details);
  if (answer === expected) { passed++; continue; }
  failed++;
  console.log(`FAILED ${user} ${id} ${JSON.stringify(details)}: ${answer}, expected ${expected}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
