document.getElementById("app").textContent = "Velm";
